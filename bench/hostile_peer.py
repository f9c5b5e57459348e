#!/usr/bin/env python3
"""Hostile peers for bench/hostile_answers.sh. Prints {"port": N} once listening.

  hostile_peer.py http        -> an HTTP server on 127.0.0.1:
      PROPFIND /bomb/   a 207 whose DTD declares one 1,500-byte entity and
                        whose display name refers to it for 1 MB
      PROPFIND /huge/   a 207 listing of 520 MB (as long as it is read)
      GET /?syncindex=1 an index of one file whose version vector holds
                        100,000 keys (1.7 MB)
  hostile_peer.py relay CERT KEY
                    -> a TLS WebSocket "relay": each agent that connects gets a
                       request head and then one body message of 256 MB
"""
import base64
import hashlib
import http.server
import json
import socket
import socketserver
import ssl
import struct
import sys
import threading

MULTISTATUS_OPEN = b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">'
MULTISTATUS_CLOSE = b"</D:multistatus>"


def entity_bomb():
    refs = b"&e;" * (1024 * 1024 // 3)
    return (b'<?xml version="1.0"?><!DOCTYPE D:multistatus [<!ENTITY e "' + b"x" * 1500 + b'">]>'
            + b'<D:multistatus xmlns:D="DAV:">'
            + b"<D:response><D:href>/bomb/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
            + b"</D:resourcetype></D:prop></D:propstat></D:response>"
            + b"<D:response><D:href>/bomb/f</D:href><D:propstat><D:prop><D:displayname>" + refs
            + b"</D:displayname></D:prop></D:propstat></D:response>" + MULTISTATUS_CLOSE)


def wide_index():
    vector = {"k%06d" % i: 1 for i in range(100_000)}
    files = [["a.txt", 1, 1000, "0" * 64, vector, 0, 0], ["b.txt", 1, 1000, "0" * 64, {"d": 1}, 0, 0]]
    return json.dumps({"v": 2, "version": 1, "device": "hostile", "files": files}).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_PROPFIND(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path.startswith("/bomb/"):
            body = entity_bomb()
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        piece = b"".join(b"<D:response><D:href>/huge/entry-%07d-%s</D:href><D:propstat><D:prop>"
                         b"<D:getcontentlength>1</D:getcontentlength></D:prop></D:propstat></D:response>"
                         % (i, b"n" * 300) for i in range(1000))
        count = 520 * 1000 * 1000 // len(piece)
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(MULTISTATUS_OPEN) + count * len(piece) + len(MULTISTATUS_CLOSE)))
        self.end_headers()
        sent = 0
        try:
            self.wfile.write(MULTISTATUS_OPEN)
            for _ in range(count):
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.write(MULTISTATUS_CLOSE)
        except OSError:
            pass
        print(json.dumps({"listing_bytes_sent": sent}), file=sys.stderr, flush=True)

    def do_GET(self):
        if "syncindex=1" not in self.path:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = (b'{"version":1}' if "ver=1" in self.path else wide_index())
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("X-Orbvane-Slot", "t/hostile")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve_http():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    server.serve_forever()


def ws_frame(payload):
    size = len(payload)
    if size < 126:
        head = struct.pack("!BB", 0x82, size)
    elif size < 65536:
        head = struct.pack("!BBH", 0x82, 126, size)
    else:
        head = struct.pack("!BBQ", 0x82, 127, size)
    return head + payload


def relay_frame(kind, rid, payload):
    return struct.pack("!BI", kind, rid) + payload


class RelayHandler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        key = next(line.split(b":", 1)[1].strip() for line in request.split(b"\r\n")
                   if line.lower().startswith(b"sec-websocket-key:"))
        accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
        conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        conn.sendall(ws_frame(relay_frame(1, 1, b'{"method":"PUT","path":"/f"}')))
        body = relay_frame(2, 1, b"b" * (256 * 1024 * 1024))
        try:
            conn.sendall(ws_frame(body))
            del body
            while conn.recv(65536):
                pass
        except OSError:
            pass


class TlsServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, cert, key):
        super().__init__(("127.0.0.1", 0), RelayHandler)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)

    def get_request(self):
        sock, addr = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True), addr


def serve_relay(cert, key):
    server = TlsServer(cert, key)
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "http":
        serve_http()
    else:
        serve_relay(sys.argv[2], sys.argv[3])
