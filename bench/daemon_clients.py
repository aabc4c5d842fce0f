#!/usr/bin/env python3
"""Clients of one audiodspd line that each poll their own device on a fixed rhythm and check every
byte they get back against their own request.

Client k (from 0) polls the device at wire address FIRST + k (a status poll, 12 bytes) every PERIOD
seconds, starting at a random phase, and waits for the reply (20 bytes) up to TIMEOUT seconds. A reply
counts when it is one whole frame with the right sync, address, type, command, length, check byte and
end byte. Anything else that comes is counted as what it is:
  misrouted  a whole frame that is not the reply to this client's request (another address, type or
             command): a reply meant for another client, or one nobody asked for;
  damaged    bytes that are no whole frame, or a frame whose check or end byte is wrong;
  late       a right reply that came after the client had given up on it;
  timeouts   requests whose reply did not come within TIMEOUT.
Prints one line per client and a line of totals with the round-trip times (request written to the
reply's last byte read).

  daemon_clients.py SOCKET [--clients 8] [--period 0.5] [--seconds 600] [--first 0] [--timeout 2]
"""
import argparse
import random
import socket
import statistics
import threading
import time

SYNC = b"\xA5\xA5\xA5"


def frame(address, ftype, group, command, data=b""):
    body = bytes([address, ftype, group, command, 0, len(data) >> 8, len(data) & 0xFF]) + data
    check = 0
    for b in body:
        check ^= b
    return SYNC + body + bytes([check, 0xAA])


def take_frame(buf):
    """Splits the first whole frame off the front of buf: (frame, rest), (None, buf) while it is not
    all there yet, or (b"", rest) when the front is no frame (the bytes up to the next sync go)."""
    if len(buf) < 3:
        return (None, buf) if SYNC.startswith(bytes(buf)) else (b"", b"")
    if buf[:3] != SYNC:
        at = buf.find(SYNC, 1)
        return b"", (buf[at:] if at > 0 else b"")
    if len(buf) < 10:
        return None, buf
    size = 12 + ((buf[8] << 8) | buf[9])
    if len(buf) < size:
        return None, buf
    return bytes(buf[:size]), buf[size:]


def sound(f):
    check = 0
    for b in f[3:-2]:
        check ^= b
    return f[-2] == check and f[-1] == 0xAA


class Client:
    def __init__(self, path, index, address, args, rng):
        self.index, self.address, self.args = index, address, args
        self.request = frame(address, 0xA2, 0, 0x2B)
        self.expect = bytes([address, 0x52, 0, 0x2B, 0, 0, 8])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.phase = rng.uniform(0, args.period)
        self.counts = dict(requests=0, replies=0, timeouts=0, misrouted=0, damaged=0, late=0)
        self.rtt = []
        self.buf = b""
        self.error = None

    # Reads until `until` (monotonic) or until a right reply comes while one is awaited; returns
    # True for that reply. Everything else read is counted.
    def read_until(self, until, awaiting):
        while True:
            while True:
                f, self.buf = take_frame(self.buf)
                if f is None:
                    break
                if f == b"" or not sound(f):
                    self.counts["damaged"] += 1
                elif f[3:10] != self.expect:
                    self.counts["misrouted"] += 1
                elif awaiting:
                    return True
                else:
                    self.counts["late"] += 1
            left = until - time.monotonic()
            if left <= 0:
                return False
            self.sock.settimeout(left)
            try:
                got = self.sock.recv(4096)
            except socket.timeout:
                return False
            if not got:
                raise ConnectionError("the daemon closed the connection")
            self.buf += got

    def run(self, start, end):
        try:
            due = start + self.phase
            while due < end:
                self.read_until(due, awaiting=False)
                sent = time.monotonic()
                self.sock.sendall(self.request)
                self.counts["requests"] += 1
                if self.read_until(sent + self.args.timeout, awaiting=True):
                    self.counts["replies"] += 1
                    self.rtt.append(time.monotonic() - sent)
                else:
                    self.counts["timeouts"] += 1
                due += self.args.period
                while due < time.monotonic():  # fell behind: the rhythm goes on, no burst
                    due += self.args.period
            self.read_until(time.monotonic() + self.args.timeout, awaiting=False)  # anything still due
        except Exception as e:  # noqa: BLE001 - reported with the counts
            self.error = str(e)
        finally:
            self.sock.close()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("socket")
    p.add_argument("--clients", type=int, default=8)
    p.add_argument("--period", type=float, default=0.5)
    p.add_argument("--seconds", type=float, default=600)
    p.add_argument("--first", type=int, default=0, help="wire address of client 0's device")
    p.add_argument("--timeout", type=float, default=2.0)
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()
    rng = random.Random(args.seed)
    clients = [Client(args.socket, k, args.first + k, args, rng) for k in range(args.clients)]
    start = time.monotonic() + 0.2
    end = start + args.seconds
    threads = [threading.Thread(target=c.run, args=(start, end)) for c in clients]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    total = dict.fromkeys(clients[0].counts, 0)
    for c in clients:
        for k, v in c.counts.items():
            total[k] += v
        line = " ".join(f"{k} {v}" for k, v in c.counts.items())
        print(f"client {c.index} (address {c.address:02X}): {line}" + (f"; failed: {c.error}" if c.error else ""))
    rtt = sorted(t for c in clients for t in c.rtt)
    line = " ".join(f"{k} {v}" for k, v in total.items())
    failed = sum(1 for c in clients if c.error)
    print(f"total: {line} failed {failed}")
    if rtt:
        p99 = rtt[min(len(rtt) - 1, int(0.99 * len(rtt)))]
        print(f"round trip: min {rtt[0] * 1000:.0f} ms, median {statistics.median(rtt) * 1000:.0f} ms, "
              f"99 % {p99 * 1000:.0f} ms, max {rtt[-1] * 1000:.0f} ms")
    ok = failed == 0 and total["replies"] == total["requests"] and not any(
        total[k] for k in ("timeouts", "misrouted", "damaged", "late"))
    return 0 if ok else 1


if __name__ == "__main__":
    raise SystemExit(main())
