#!/usr/bin/python3
"""A client of audiodspd's events WebSocket: prints each message it gets on a line of its own.

  api_events.py unix SOCKET COUNT        the API's unix socket, no token
  api_events.py tcp HOST:PORT COUNT [TOKEN]  over TCP, the token as the first message

Stops after COUNT messages or 20 s, and then prints "closed" if the server closed the socket."""
import json
import socket
import sys

import websocket  # Debian's python3-websocket

kind, where, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
token = sys.argv[4] if len(sys.argv) > 4 else None
if kind == "unix":
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(where)
    ws = websocket.create_connection("ws://localhost/api/v1/events", socket=sock, timeout=20)
else:
    ws = websocket.create_connection("ws://" + where + "/api/v1/events", timeout=20)
if token is not None:
    ws.send(json.dumps({"token": token}))
try:
    for _ in range(count):
        message = ws.recv()
        if not message:
            print("closed", flush=True)
            break
        print(message, flush=True)
except websocket.WebSocketConnectionClosedException:
    print("closed", flush=True)
