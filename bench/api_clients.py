#!/usr/bin/python3
"""Clients of audiodspd's HTTP API over TCP for the measurements of measure_api.sh.

  api_clients.py get HOST:PORT TOKEN PATH [--clients 50] [--processes 5] [--seconds 10] [--period 0]
      CLIENTS clients, spread over PROCESSES processes of threads, each on a kept-alive connection of its
      own, ask GET PATH with the bearer token, one request at a time: at once after the last answer
      (period 0) or every PERIOD seconds from a random phase. Prints the requests, the answers by status,
      the failed connections and the time from a request's first byte written to its answer's last byte
      read: p50, p99 and max.

  api_clients.py events HOST:PORT TOKEN LINE ID [--subscribers 200] [--processes 4] [--rounds 20]
                        [--seconds 0] [--key high.gain] [--wait 2] [--trace FILE [--per-round]]
      SUBSCRIBERS WebSockets on /api/v1/events, spread over PROCESSES processes, each showing the token
      first and reading its snapshot. Then one more client PATCHes /api/v1/devices/LINE/ID with {KEY: X},
      X alternating between two ranges and never the same in 40 rounds in a row (ROUNDS rounds, or
      rounds until SECONDS have passed); after each answer it waits until every subscriber has had the
      change, or WAIT seconds. For each change and subscriber: the time from the PATCH's answer read to
      the subscriber's `values` message with the new value read (negative when the event came first).
      Prints p50, p99 and max of those, how many of subscribers x rounds arrived, and the other messages.
      With --trace (audiodsp-sim's trace through `stamp`), also the time from the block write that
      carried the change onto the line (its first byte) to each subscriber's event: the device answers
      no block write, and the daemon publishes the written value as it sends the write on, before the
      PATCH's read-back and answer. --per-round prints, for each change, the times of the write and
      the answer and of the first and the last subscriber's event.

  audiodsp-sim --trace | api_clients.py stamp
      Puts time.monotonic() in front of every line, as it is read.

get and events exit 0 when they could run (whatever the figures); 1 when a client could not connect at all.
Timestamps are time.monotonic(), one clock for every process of the machine.
"""
import argparse
import array
import json
import multiprocessing as mp
import random
import selectors
import socket
import sys
import threading
import time
import urllib.parse
import http.client

import websocket  # Debian's python3-websocket


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(p / 100 * len(sorted_values)))]


def ms_figures(values):
    """p50 / p99 / max of seconds, in ms."""
    s = sorted(values)
    return f"p50 {percentile(s, 50) * 1000:.2f} ms, p99 {percentile(s, 99) * 1000:.2f} ms, max {s[-1] * 1000:.2f} ms" \
        if s else "none"


def split_address(where):
    host, port = where.rsplit(":", 1)
    return host, int(port)


# ---- GET under load

class KeptAliveClient:
    """One connection, one request at a time; the request's bytes are made once. The answer is read by
    its Content-Length (the daemon always sends one)."""

    def __init__(self, address, request):
        self.address, self.request = address, request
        self.sock, self.buf = None, b""

    def connect(self):
        self.sock = socket.create_connection(self.address, timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""

    def ask(self):
        """Sends the request and reads the answer: (status, keep_alive)."""
        self.sock.sendall(self.request)
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                break
            self.fill()
        head = self.buf[:end].decode("latin-1").split("\r\n")
        status = int(head[0].split(" ", 2)[1])
        fields = {}
        for line in head[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        size = int(fields.get("content-length", "0"))
        need = end + 4 + size
        while len(self.buf) < need:
            self.fill()
        self.buf = self.buf[need:]
        return status, fields.get("connection", "").lower() != "close"

    def fill(self):
        got = self.sock.recv(65536)
        if not got:
            raise ConnectionError("the daemon closed the connection")
        self.buf += got

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None


def get_worker(args, count, seed, start, end, out):
    """One process: COUNT threads, each a client; puts (latencies as bytes, statuses, failures) on out."""
    host, port = split_address(args.address)
    request = (f"GET {args.path} HTTP/1.1\r\nHost: {args.address}\r\n"
               f"Authorization: Bearer {args.token}\r\n\r\n").encode()
    rng = random.Random(seed)
    lock = threading.Lock()
    latencies = array.array("d")
    statuses = {}
    failures = []

    def run(phase):
        client = KeptAliveClient((host, port), request)
        mine = array.array("d")
        counts = {}
        try:
            client.connect()
            due = start + phase
            while True:
                now = time.monotonic()
                if args.period > 0:
                    if due > now:
                        time.sleep(due - now)
                    due += args.period
                if time.monotonic() >= end:
                    break
                sent = time.monotonic()
                status, keep = client.ask()
                mine.append(time.monotonic() - sent)
                counts[status] = counts.get(status, 0) + 1
                if not keep:
                    client.close()
                    client.connect()
        except (OSError, ValueError, IndexError) as e:
            with lock:
                failures.append(str(e))
        finally:
            client.close()
            with lock:
                latencies.extend(mine)
                for k, v in counts.items():
                    statuses[k] = statuses.get(k, 0) + v

    threads = [threading.Thread(target=run, args=(rng.uniform(0, args.period),)) for _ in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out.put((latencies.tobytes(), statuses, failures))


def run_get(args):
    ctx = mp.get_context("fork")
    out = ctx.Queue()
    processes = max(1, min(args.processes, args.clients))
    start = time.monotonic() + 0.5
    end = start + args.seconds
    workers = []
    for k in range(processes):
        count = args.clients // processes + (1 if k < args.clients % processes else 0)
        workers.append(ctx.Process(target=get_worker, args=(args, count, args.seed + k, start, end, out)))
    for w in workers:
        w.start()
    latencies = array.array("d")
    statuses, failures = {}, []
    for _ in workers:
        lat, st, fl = out.get()
        latencies.frombytes(lat)
        for k, v in st.items():
            statuses[k] = statuses.get(k, 0) + v
        failures += fl
    for w in workers:
        w.join()
    done = len(latencies)
    by_status = ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items())) or "none"
    pace = f"each every {args.period:g} s" if args.period > 0 else "each at once after its answer"
    print(f"GET {args.path}: {args.clients} clients in {processes} processes, {pace}, {args.seconds:g} s")
    print(f"requests: {done} ({done / args.seconds:.0f}/s); answers by status: {by_status}; "
          f"failed clients: {len(failures)}")
    for f in sorted(set(failures))[:5]:
        print(f"  failure: {f}")
    print(f"latency: {ms_figures(latencies)}")
    return 0 if done else 1


# ---- a change to every subscriber

def round_value(i):
    """Round i's value in dB: two ranges in turn, a tenth lower each round, back after 40 rounds, so
    that no two rounds in a row and no two of any 40 in a row have the same value."""
    return round((-3.0 if i % 2 == 0 else -9.0) - 0.1 * (i % 40), 1)


def tenths(value):
    return round(float(value) * 10)


def subscriber_worker(args, count, ready, stop, arrived, out):
    """One process: COUNT subscribers. Reports ("ready", connected, failures), then on stop ("done",
    [per subscriber: [(time, tenths), ...]], message counts, closed)."""
    url = f"ws://{args.address}/api/v1/events"
    selector = selectors.DefaultSelector()
    subscribers, failures = [], []
    counts = {}
    for _ in range(count):
        try:
            ws = websocket.create_connection(url, timeout=10)
            ws.send(json.dumps({"token": args.token}))
            first = json.loads(ws.recv())
            counts[first.get("type")] = counts.get(first.get("type"), 0) + 1
            if first.get("type") != "snapshot":
                raise ValueError(f"the first message was {first.get('type')!r}, not a snapshot")
        except (OSError, ValueError, websocket.WebSocketException) as e:
            failures.append(str(e) or type(e).__name__)
            continue
        k = len(subscribers)
        subscribers.append((ws, []))
        ws.sock.settimeout(None)
        selector.register(ws.sock, selectors.EVENT_READ, k)
    ready.put(("ready", len(subscribers), failures))
    closed = 0
    want_line, want_id = args.line, args.id
    while not stop.is_set():
        for key, _ in selector.select(timeout=0.1):
            ws, seen = subscribers[key.data]
            try:
                text = ws.recv()
            except (OSError, websocket.WebSocketException):
                text = ""
            now = time.monotonic()
            if not text:
                selector.unregister(key.fileobj)
                closed += 1
                continue
            message = json.loads(text)
            kind = message.get("type")
            counts[kind] = counts.get(kind, 0) + 1
            if kind != "values" or message.get("line") != want_line or message.get("id") != want_id:
                continue
            value = message.get("values", {}).get(args.key)
            if isinstance(value, (int, float)):
                seen.append((now, tenths(value)))
                with arrived.get_lock():
                    arrived[tenths(value) % len(arrived)] += 1
    for ws, _ in subscribers:
        try:
            ws.close(timeout=1)
        except (OSError, websocket.WebSocketException):
            pass
    out.put(("done", [seen for _, seen in subscribers], counts, closed))


def match_arrivals(values, seen_all):
    """Each subscriber's arrivals [(time, tenths)] in order against the rounds' values in order: an
    arrival belongs to the next round (after the last one matched) with its value, and a round it
    skips is missing for it; an arrival of no round (the first value set) counts for none. Gives the
    arrivals as (round, time) and the number missing."""
    arrivals, missing = [], 0
    for seen in seen_all:
        r = 0
        for t, v in seen:
            k = r
            while k < len(values) and values[k] != v:
                k += 1
            if k == len(values):
                continue
            missing += k - r
            arrivals.append((k, t))
            r = k + 1
        missing += len(values) - r
    return arrivals, missing


LINE_BYTE = 10 / 9600  # seconds a byte takes on the line, 8N1


def line_frames(trace):
    """The frames of the simulator's trace as stamped by `stamp`: (direction, first byte, last byte,
    bytes as hex texts), times on time.monotonic(). The trace counts whole ms from the simulator's
    start: a TX line is printed as its first byte goes out, an RX line when its frame is read (its time
    is that of its last byte at the device, which may be later). A reply starts when it is due, never
    ahead of the clock, so the start is the least, over the TX lines, of the stamp less the trace's time
    (the line printed with the least delay; the trace's whole ms add at most 1 ms)."""
    offsets, frames = [], []
    with open(trace, encoding="ascii", errors="replace") as f:
        for line in f:
            fields = line.split()
            if len(fields) < 10 or fields[2] not in ("TX", "RX"):
                continue
            try:
                stamp, at = float(fields[0]), float(fields[1])
            except ValueError:
                continue
            frame = fields[3:]
            span = len(frame) * LINE_BYTE
            if fields[2] == "TX":
                offsets.append(stamp - at)
                frames.append(("TX", at, at + span, frame))
            else:
                frames.append(("RX", at - span, at, frame))
    if not offsets:
        return []
    zero = min(offsets)
    return [(d, zero + first, zero + last, frame) for d, first, last, frame in frames]


class Patcher:
    def __init__(self, args):
        host, port = split_address(args.address)
        self.connection = http.client.HTTPConnection(host, port, timeout=30)
        self.target = (f"/api/v1/devices/{urllib.parse.quote(args.line, safe='')}/{args.id}")
        self.headers = {"Authorization": f"Bearer {args.token}", "Content-Type": "application/json"}
        self.key = args.key

    def patch(self, value):
        """(status, the key's value in the answer or None, the answer read at)."""
        self.connection.request("PATCH", self.target, json.dumps({self.key: value}), self.headers)
        response = self.connection.getresponse()
        body = response.read()
        at = time.monotonic()
        got = None
        if response.status == 200:
            got = json.loads(body).get("values", {}).get(self.key)
        elif not hasattr(self, "told"):
            self.told = True
            print(f"PATCH {self.target}: {response.status} {body.decode(errors='replace')[:200]}")
        return response.status, got, at


def run_events(args):
    ctx = mp.get_context("fork")
    ready, out, stop = ctx.Queue(), ctx.Queue(), ctx.Event()
    # Arrivals by the value's tenths of a dB (mod the array's size): what the patcher waits for.
    arrived = ctx.Array("i", 1024)
    processes = max(1, min(args.processes, args.subscribers))
    workers = []
    for k in range(processes):
        count = args.subscribers // processes + (1 if k < args.subscribers % processes else 0)
        workers.append(ctx.Process(target=subscriber_worker, args=(args, count, ready, stop, arrived, out)))
    for w in workers:
        w.start()
    connected, failures = 0, []
    for _ in workers:
        _, n, fl = ready.get()
        connected += n
        failures += fl
    print(f"events: {connected} of {args.subscribers} subscribers in {processes} processes had their snapshot")
    for f in sorted(set(failures))[:5]:
        print(f"  failure: {f}")

    patcher = Patcher(args)
    # A value outside the rounds' first, so that round 0 is a change.
    patcher.patch(-1.0)
    time.sleep(0.5)
    # Confirmed rounds: (PATCH sent, answer read, value in tenths).
    rounds, statuses, unconfirmed = [], {}, 0
    end = time.monotonic() + args.seconds
    i = 0
    while (args.seconds > 0 and time.monotonic() < end) or (args.seconds <= 0 and i < args.rounds):
        value = round_value(i)
        slot = tenths(value) % len(arrived)
        with arrived.get_lock():
            arrived[slot] = 0
        sent = time.monotonic()
        status, got, at = patcher.patch(value)
        statuses[status] = statuses.get(status, 0) + 1
        if status == 200 and got is not None and tenths(got) == tenths(value):
            rounds.append((sent, at, tenths(value)))
            until = at + args.wait
            while arrived[slot] < connected and time.monotonic() < until:
                time.sleep(0.002)
        else:
            unconfirmed += 1
            time.sleep(0.2)
        i += 1
    stop.set()
    seen_all, counts, closed = [], {}, 0
    for _ in workers:
        _, seen, c, cl = out.get()
        seen_all += seen
        closed += cl
        for k, v in c.items():
            counts[k] = counts.get(k, 0) + v
    for w in workers:
        w.join()

    arrivals, missing = match_arrivals([v for _, _, v in rounds], seen_all)
    delays = [t - rounds[k][1] for k, t in arrivals]
    by_status = ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items()))
    print(f"PATCH {{\"{args.key}\": X}}: {i} rounds, answers by status: {by_status}; confirmed {len(rounds)}, "
          f"not confirmed {unconfirmed}")
    expected = connected * len(rounds)
    print(f"arrived: {len(arrivals)} of {expected} ({connected} subscribers x {len(rounds)} changes); "
          f"missing {missing}; subscribers closed by the daemon: {closed}")
    print(f"answer to event: {ms_figures(delays)}" +
          (f"; min {min(delays) * 1000:.2f} ms" if delays else ""))
    if args.trace:
        # The device answers no block write: the daemon takes a written value from the write itself
        # and publishes it as it sends it on. A round's write: the first block write to the device
        # heard after the PATCH was sent.
        address = f"{args.id - 1:02X}"
        writes = [first for d, first, _, frame in line_frames(args.trace)
                  if d == "RX" and frame[3] == address and frame[4] == "A1"]
        written = [next((w for w in writes if w > sent), None) for sent, _, _ in rounds]
        from_write = [t - written[k] for k, t in arrivals if written[k] is not None]
        print(f"write to event: {ms_figures(from_write)}" +
              (f"; min {min(from_write) * 1000:.2f} ms" if from_write else "") +
              f"; rounds with their write in the trace: {sum(w is not None for w in written)}")
        if args.per_round:
            for k, (sent, answered, _) in enumerate(rounds):
                mine = sorted(t for r, t in arrivals if r == k)
                if mine and written[k] is not None:
                    print(f"round {k}: from the PATCH sent: the write {(written[k] - sent) * 1000:.1f} ms, "
                          f"the answer {(answered - sent) * 1000:.1f} ms; events from the write: first "
                          f"{(mine[0] - written[k]) * 1000:.1f} ms, last {(mine[-1] - written[k]) * 1000:.1f} ms")
    others = ", ".join(f"{k} {v}" for k, v in sorted(counts.items(), key=lambda kv: str(kv[0])))
    print(f"messages by type: {others}")
    return 0 if connected else 1


def stamp():
    """Copies standard input to standard output, each line after the time.monotonic() it was read at."""
    for line in sys.stdin.buffer:
        sys.stdout.write(f"{time.monotonic():.6f} {line.decode('ascii', 'replace')}")
        sys.stdout.flush()
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="command", required=True)
    g = sub.add_parser("get")
    g.add_argument("address")
    g.add_argument("token")
    g.add_argument("path")
    g.add_argument("--clients", type=int, default=50)
    g.add_argument("--processes", type=int, default=5)
    g.add_argument("--seconds", type=float, default=10)
    g.add_argument("--period", type=float, default=0)
    g.add_argument("--seed", type=int, default=1)
    e = sub.add_parser("events")
    e.add_argument("address")
    e.add_argument("token")
    e.add_argument("line")
    e.add_argument("id", type=int)
    e.add_argument("--subscribers", type=int, default=200)
    e.add_argument("--processes", type=int, default=4)
    e.add_argument("--rounds", type=int, default=20)
    e.add_argument("--seconds", type=float, default=0, help="rounds until then instead of --rounds")
    e.add_argument("--key", default="high.gain")
    e.add_argument("--wait", type=float, default=2.0)
    e.add_argument("--per-round", action="store_true", help="with --trace: a line for each round")
    e.add_argument("--trace", help="audiodsp-sim's --trace as `stamp` wrote it: the device's replies' times")
    st = sub.add_parser("stamp")
    args = p.parse_args()
    if args.command == "stamp":
        return stamp()
    return run_get(args) if args.command == "get" else run_events(args)


if __name__ == "__main__":
    raise SystemExit(main())
