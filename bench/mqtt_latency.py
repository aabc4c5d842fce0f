#!/usr/bin/env python3
"""The time from a set sent to audiodspd to its block write's first byte on the line, over MQTT and over
the HTTP API, in turns.

  mqtt_latency.py BROKER_HOST:PORT TOPIC HTTP_ADDRESS TOKEN LINE ID TRACE [--rounds N]

TOPIC is the device's topic (PREFIX/NAME/LINE/ID). Each round publishes {"high.gain": X} to TOPIC/set at
QoS 1 (paho-mqtt, MQTT 5) and waits for its result on TOPIC/result, then PATCHes {"high.gain": Y} and
waits for the answer, then pauses 0.3 .. 0.6 s, so that no write waits behind another. TRACE is
audiodsp-sim's trace as api_clients.py's `stamp` writes it; the write of a set is the first block write
to the device the trace shows after the set was sent. Times are time.monotonic().
"""
import argparse
import json
import random
import threading
import time

import paho.mqtt.client as mqtt

from api_clients import Patcher, line_frames, ms_figures, round_value


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("broker")
    p.add_argument("topic")
    p.add_argument("address")
    p.add_argument("token")
    p.add_argument("line")
    p.add_argument("id", type=int)
    p.add_argument("trace")
    p.add_argument("--rounds", type=int, default=40)
    args = p.parse_args()
    args.key = "high.gain"

    results = {}
    arrived = threading.Condition()

    def on_message(_client, _userdata, message):
        with arrived:
            doc = json.loads(message.payload)
            results[doc.get("id")] = doc
            arrived.notify_all()

    host, port = args.broker.rsplit(":", 1)
    client = mqtt.Client(client_id="", protocol=mqtt.MQTTv5)
    client.on_message = on_message
    client.connect(host, int(port))
    client.loop_start()
    client.subscribe(args.topic + "/result", qos=1)
    time.sleep(0.5)
    patcher = Patcher(args)

    sent = {"mqtt": [], "http": []}
    failures = 0
    rng = random.Random(1)
    for i in range(args.rounds):
        at = time.monotonic()
        client.publish(args.topic + "/set", json.dumps({"id": f"r{i}", args.key: round_value(2 * i)}), qos=1)
        with arrived:
            if not arrived.wait_for(lambda: f"r{i}" in results, timeout=10) or not results[f"r{i}"]["ok"]:
                failures += 1
        sent["mqtt"].append(at)
        time.sleep(rng.uniform(0.3, 0.6))
        at = time.monotonic()
        status, _, _ = patcher.patch(round_value(2 * i + 1))
        if status != 200:
            failures += 1
        sent["http"].append(at)
        time.sleep(rng.uniform(0.3, 0.6))
    client.loop_stop()
    time.sleep(0.5)  # the trace's last lines

    address = f"{args.id - 1:02X}"
    writes = sorted(first for d, first, _, frame in line_frames(args.trace)
                    if d == "RX" and frame[3] == address and frame[4] == "A1")
    figures = {}
    for way in ("mqtt", "http"):
        delays = []
        for at in sent[way]:
            w = next((w for w in writes if w > at), None)
            if w is not None:
                delays.append(w - at)
        figures[way] = sorted(delays)
        print(f"{way}: set to write: {ms_figures(delays)} ({len(delays)} of {len(sent[way])} writes found)")
    median = {way: v[len(v) // 2] if v else float("nan") for way, v in figures.items()}
    print(f"median difference (mqtt - http): {(median['mqtt'] - median['http']) * 1000:.2f} ms")
    print(f"failed commands: {failures}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    raise SystemExit(main())
