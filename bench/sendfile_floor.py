#!/usr/bin/env python3
"""The floor of a large GET on this machine, for bench/webdav_vs_nginx.sh.

  sendfile_floor.py FILE    -> prints its port, then answers every request
                               with FILE whole: one header, then sendfile(2)
                               until the end, on a blocking socket, one
                               connection at a time.

No server can hand a file to a loopback client in fewer steps, so its rate
is what the kernel itself allows; the other servers are read against it.
"""
import os
import socket
import sys


def serve(path):
    size = os.path.getsize(path)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    head = (b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Length: %d\r\nConnection: close\r\n\r\n" % size)
    while True:
        conn, _ = listener.accept()
        with conn, open(path, "rb") as file:
            request = b""
            while b"\r\n\r\n" not in request:
                piece = conn.recv(65536)
                if not piece:
                    break
                request += piece
            if not request:
                continue
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
            conn.sendall(head)
            offset = 0
            while offset < size:
                sent = os.sendfile(conn.fileno(), file.fileno(), offset, size - offset)
                if sent <= 0:
                    break
                offset += sent
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 0)


if __name__ == "__main__":
    serve(sys.argv[1])
