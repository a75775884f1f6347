#!/usr/bin/env python3
"""Sends HTTP requests with Python's http.client, one connection each.

Reads a JSON array of requests on standard input, each
{"method", "target", "headers", "body"} (a "json" member instead of "body" is
sent as JSON text), to 127.0.0.1 on the port given as the first argument;
prints one JSON line per reply: {"status", "type", "body"}.
"""
import http.client
import json
import sys

port = int(sys.argv[1])
for request in json.load(sys.stdin):
    body = request.get("body")
    if "json" in request:
        body = json.dumps(request["json"], ensure_ascii=False)
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request(request.get("method", "POST"), request.get("target", "/mcp"),
                 body.encode() if isinstance(body, str) else body, request.get("headers", {}))
    reply = conn.getresponse()
    text = reply.read().decode("utf-8", "replace")
    print(json.dumps({"status": reply.status, "type": reply.getheader("Content-Type"), "body": text},
                     ensure_ascii=False))
    conn.close()
