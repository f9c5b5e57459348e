#!/usr/bin/env python3
"""A stand-in for the account server, for checking the account client by hand
and from tests.

    fake_account_server.py --port N --log FILE [--rules FILE]

Prints "ready PORT" once it listens (--port 0: a port the system chooses).

Listens on 127.0.0.1:N. Each request is appended to FILE as one JSON line:
{"method", "path", "query", "headers", "body"} (query as sent, without "?";
body as text). The rules file is a JSON object that maps "METHOD /path" to an
answer:

    {"GET /app/servers": {"status": 200, "body": [{"id": 1, "name": "NL"}],
                          "contentType": "application/json",
                          "delayMs": 0, "close": false}}

"body" is sent as it is when it is text and as JSON otherwise; "close" drops
the connection without an answer. Every key is optional (status 200, empty
body, "application/json"). A request no rule matches is answered 404
{"detail":"not found"}. The rules file is read again for every request, so it
may be edited while the server runs.

Prints "ready" on standard output once it listens.
"""

import argparse
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

NOT_FOUND = {"status": 404, "body": {"detail": "not found"}}


def load_rules(path):
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        rules = json.load(f)
    if not isinstance(rules, dict):
        raise ValueError("the rules file must hold a JSON object")
    return rules


def body_bytes(body):
    if body is None:
        return b""
    if isinstance(body, str):
        return body.encode("utf-8")
    return json.dumps(body, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def handle_any(self):
        target = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.record(target, body)
        try:
            rules = load_rules(self.server.rules_path)
        except (OSError, ValueError) as error:
            self.answer({"status": 500, "body": {"detail": "bad rules file: %s" % error}})
            return
        rule = rules.get("%s %s" % (self.command, target.path), NOT_FOUND)
        delay = rule.get("delayMs", 0)
        if delay:
            time.sleep(delay / 1000)
        if rule.get("close"):
            self.close_connection = True
            return
        self.answer(rule)

    def record(self, target, body):
        line = {
            "method": self.command,
            "path": target.path,
            "query": target.query,
            "headers": {name: value for name, value in self.headers.items()},
            "body": body.decode("utf-8", errors="replace"),
        }
        with self.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(line, ensure_ascii=False) + "\n")

    def answer(self, rule):
        payload = body_bytes(rule.get("body"))
        self.send_response(int(rule.get("status", 200)))
        self.send_header("Content-Type", rule.get("contentType", "application/json"))
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser(description="A stand-in for the account server on 127.0.0.1.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True, help="file that gets one JSON line per request")
    parser.add_argument("--rules", help="JSON object of answers by \"METHOD /path\"")
    args = parser.parse_args()
    load_rules(args.rules)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.log_path = args.log
    server.rules_path = args.rules
    # The port it listens on: the one asked for, or the one the system chose
    # for --port 0 (no other process can take it in between).
    print(f"ready {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
