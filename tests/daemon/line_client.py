#!/usr/bin/env python3
"""A client of one audiodspd line socket, speaking raw frames, for the daemon's fault tests.

  line_client.py SOCKET ask ID COMMANDS COUNT [TIMEOUT_S]
      COUNT requests to device ID (as typed, 1..255), one at a time, taking the COMMANDS in turn (e.g.
      2B,21: a status poll, then a system read; also 28 current group, 26 names). A reply that comes
      late shows as the wrong reply to the next request. Every byte that comes back must be one whole
      reply to the request just sent: right sync, address, type, command and length, end byte AA; its
      check byte may be wrong (the daemon passes a damaged reply to its asker, who asks again). Nothing
      may come while no request waits. Prints "sent N whole W damaged D none X bytes B" and exits 1 on anything else.
  line_client.py SOCKET until-closed ID
      status polls of device ID until the daemon closes the connection; prints "first reply" when the
      first comes, and at the end "replies N closed".
  line_client.py SOCKET send HEX [HOLD_S]
      sends the bytes, waits HOLD_S seconds (default 0.3), prints "got HEX" (what came back) and leaves.
  line_client.py SOCKET flood ID KIB
      writes KIB KiB of status polls to device ID without reading; prints "cut off after N bytes" once
      the daemon ends the connection, exits 1 if it never does.
  line_client.py SOCKET trio ID1 ID2 ROUNDS
      ROUNDS times: three clients connect, the first leaves just as the second polls device ID1 and the
      third device ID2; each must get its own device's reply and nothing else.
  line_client.py SOCKET flood-garbage MIB
      writes MIB MiB of zero bytes as fast as the daemon takes them, then leaves; prints "sent N".
  line_client.py SOCKET session ID GROUP BYTE
      three status polls, a system read, a write of stored group GROUP with 320 bytes BYTE and its
      read-back, three polls; prints each frame sent and received ("TX ..." and "RX ...", spaced hex)
      and "session ok" when every reply was the right one.
  line_client.py SOCKET connect
      only connects, and prints "connected" or the error's name (e.g. EACCES).
"""
import errno
import select
import socket
import sys
import time

SYNC = bytes([0xA5, 0xA5, 0xA5])
REQUEST, WRITE, REPLY = 0xA2, 0xA1, 0x52
# Data bytes of the request and of its reply, per command.
REQUEST_DATA = {0x2B: 0, 0x21: 8, 0x28: 0, 0x26: 0, 0x29: 0}
REPLY_DATA = {0x2B: 8, 0x21: 8, 0x28: 320, 0x26: 400, 0x29: 320}


def frame(address, ftype, group, command, sub, data):
    body = bytes([address, ftype, group, command, sub, len(data) >> 8, len(data) & 0xFF]) + bytes(data)
    check = 0
    for b in body:
        check ^= b
    return SYNC + body + bytes([check, 0xAA])


def check_ok(f):
    c = 0
    for b in f[3:-2]:
        c ^= b
    return c == f[-2]


def hexs(b):
    return " ".join("%02X" % x for x in b)


def connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s


def recv_some(s, until):
    """Bytes that come before the time `until`; b"" when none came, None once the daemon closed."""
    left = until - time.monotonic()
    if left <= 0:
        return b""
    ready, _, _ = select.select([s], [], [], left)
    if not ready:
        return b""
    try:
        got = s.recv(65536)
    except (ConnectionResetError, BrokenPipeError):
        return None
    return got if got else None


def ask(path, device, commands, count, timeout):
    s = connect(path)
    address = device - 1
    whole = damaged = none = total = 0
    problems = []
    for i in range(count):
        command = commands[i % len(commands)]
        request = frame(address, REQUEST, 0, command, 0, bytes(REQUEST_DATA[command]))
        size = REPLY_DATA[command] + 12
        s.sendall(request)
        got = b""
        until = time.monotonic() + timeout
        while len(got) < size:
            more = recv_some(s, until)
            if more is None:
                problems.append("request %d: the daemon closed the connection" % (i + 1))
                break
            if not more:
                break
            got += more
        total += len(got)
        if not got:
            none += 1
            continue
        reply = got[:size]
        if len(got) != size:
            problems.append("request %d: %d bytes, not one reply of %d: %s" % (i + 1, len(got), size, hexs(got)))
        elif (reply[:3] != SYNC or reply[3] != address or reply[4] != REPLY or reply[6] != command
              or (reply[8] << 8 | reply[9]) != REPLY_DATA[command] or reply[-1] != 0xAA):
            problems.append("request %d: a reply to another request: %s" % (i + 1, hexs(reply)))
        elif check_ok(reply):
            whole += 1
        else:
            damaged += 1
        if problems and problems[-1].startswith("request %d: the daemon" % (i + 1)):
            break
    # Nothing more may come: every request has had its answer or its time.
    late = recv_some(s, time.monotonic() + 1.0)
    if late:
        problems.append("after the last request: %s" % hexs(late))
    s.close()
    print("sent %d whole %d damaged %d none %d bytes %d" % (count, whole, damaged, none, total))
    for p in problems:
        print("PROBLEM " + p)
    return 1 if problems else 0


def until_closed(path, device):
    s = connect(path)
    request = frame(device - 1, REQUEST, 0, 0x2B, 0, b"")
    replies = 0
    while True:
        try:
            s.sendall(request)
        except (BrokenPipeError, ConnectionResetError):
            break
        got = b""
        until = time.monotonic() + 2.0
        closed = False
        while len(got) < 20:
            more = recv_some(s, until)
            if more is None:
                closed = True
                break
            if not more:
                break
            got += more
        if len(got) == 20:
            replies += 1
            if replies == 1:
                print("first reply", flush=True)
        if closed:
            break
        time.sleep(0.05)
    print("replies %d closed" % replies)
    return 0


def send(path, data, hold):
    s = connect(path)
    s.sendall(data)
    got = b""
    until = time.monotonic() + hold
    while True:
        more = recv_some(s, until)
        if not more:
            break
        got += more
    s.close()
    print("got " + hexs(got))
    return 0


def flood(path, device, kib):
    s = connect(path)
    poll = frame(device - 1, REQUEST, 0, 0x2B, 0, b"")
    block = poll * (4096 // len(poll))
    sent = 0
    try:
        while sent < kib * 1024:
            sent += s.send(block)
        # Everything went into the socket; the daemon must cut the client off once it holds too much.
        s.settimeout(10)
        while s.recv(65536):
            pass
    except (BrokenPipeError, ConnectionResetError):
        pass
    except socket.timeout:
        print("never cut off after %d bytes" % sent)
        return 1
    print("cut off after %d bytes" % sent)
    return 0


def flood_garbage(path, mib):
    s = connect(path)
    block = bytes(65536)
    sent = 0
    try:
        while sent < mib << 20:
            sent += s.send(block)
    except (BrokenPipeError, ConnectionResetError):
        print("cut off after %d bytes" % sent)
        return 1
    s.close()
    print("sent %d" % sent)
    return 0


def trio(path, first, second, rounds):
    problems = []
    for r in range(rounds):
        leaving, b, c = connect(path), connect(path), connect(path)
        time.sleep(0.05)  # all three taken in by the daemon
        # One leaves just as the two others ask: the daemon sees the end and the requests together.
        leaving.close()
        asks = ((b, first), (c, second))
        for s, device in asks:
            s.send(frame(device - 1, REQUEST, 0, 0x2B, 0, b""))
        for s, device in asks:
            got = b""
            until = time.monotonic() + 1.0
            while len(got) < 20:
                more = recv_some(s, until)
                if not more:
                    break
                got += more
            more = recv_some(s, time.monotonic() + 0.1)
            got += more or b""
            if len(got) != 20 or got[3] != device - 1 or not check_ok(got):
                problems.append("round %d, the client of device %d got: %s" % (r + 1, device, hexs(got)))
        b.close()
        c.close()
    print("rounds %d" % rounds)
    for p in problems:
        print("PROBLEM " + p)
    return 1 if problems else 0


def session(path, device, group, value):
    s = connect(path)
    address = device - 1
    image = bytes([value]) * 320
    poll = frame(address, REQUEST, 0, 0x2B, 0, b"")
    # (request, the reply it must get; None: a write that gets none)
    steps = [(poll, 20)] * 3
    steps += [(frame(address, REQUEST, 0, 0x21, 0, bytes(8)), 20)]
    steps += [(frame(address, WRITE, group, 0x29, 0, image), None)]
    steps += [(frame(address, REQUEST, group, 0x29, 0, b""), frame(address, REPLY, group, 0x29, 0, image))]
    steps += [(poll, 20)] * 3
    problems = []
    for request, reply in steps:
        s.sendall(request)
        print("TX " + hexs(request))
        size = 0 if reply is None else reply if isinstance(reply, int) else len(reply)
        got = b""
        # A write gets no reply; the device takes it in meanwhile, and nothing may come.
        until = time.monotonic() + (1.2 if size == 0 else 5.0)
        while size == 0 or len(got) < size:
            more = recv_some(s, until)
            if not more:
                break
            got += more
        if got:
            print("RX " + hexs(got))
        if len(got) != size:
            problems.append("%d bytes, not %d, after %s" % (len(got), size, hexs(request[:10])))
        elif isinstance(reply, bytes) and got != reply:
            problems.append("the read-back of group %d differs" % group)
        elif size and (got[3] != address or got[4] != REPLY or got[6] != request[6] or not check_ok(got)):
            problems.append("a wrong reply to %s" % hexs(request[:10]))
    s.close()
    for p in problems:
        print("PROBLEM " + p)
    if not problems:
        print("session ok")
    return 1 if problems else 0


def try_connect(path):
    try:
        connect(path).close()
    except OSError as e:
        print(errno.errorcode.get(e.errno, str(e.errno)))
        return 0
    print("connected")
    return 0


def main(argv):
    path, mode, args = argv[1], argv[2], argv[3:]
    if mode == "ask":
        timeout = float(args[3]) if len(args) > 3 else 1.5
        return ask(path, int(args[0]), [int(c, 16) for c in args[1].split(",")], int(args[2]), timeout)
    if mode == "until-closed":
        return until_closed(path, int(args[0]))
    if mode == "send":
        return send(path, bytes.fromhex(args[0]), float(args[1]) if len(args) > 1 else 0.3)
    if mode == "flood":
        return flood(path, int(args[0]), int(args[1]))
    if mode == "trio":
        return trio(path, int(args[0]), int(args[1]), int(args[2]))
    if mode == "flood-garbage":
        return flood_garbage(path, int(args[0]))
    if mode == "session":
        return session(path, int(args[0]), int(args[1]), int(args[2], 16))
    if mode == "connect":
        return try_connect(path)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
