#!/usr/bin/env python3
"""Sends one request to orbvane-helper and prints the reply.

  helperctl.py [--socket PATH] COMMAND [KEY=VALUE ...] [--config FILE] [--hold]
  helperctl.py [--socket PATH] --listen [COMMAND ...]

A request is the command word, then one line per KEY=VALUE field; with
--config the file's bytes follow a "CONFIG=<byte count>" line. Raw lines
(BOOTVPNSET's "1") are given as further arguments without "=".
Pushes ("EV" frames) that arrive before the reply are printed as
"EV <status>"; the reply is printed as it came ("OK"/"ERR", a line feed,
the payload).
A START (or "STATUS ATTACH=1") makes the tool's connection the daemon's
controller, and the daemon stops the tunnel when its controller's
connection ends (unless the boot VPN is on): with --hold the connection
stays open after the reply, printing every later push, until the tool is
interrupted (Ctrl-C) or the daemon closes it. --listen is --hold with
STATUS as the request when none is given.
Exit status: 0 for OK, 1 for ERR, 2 when the connection failed or closed
before the reply.
"""
import argparse
import socket
import struct
import sys


def send_frame(sock, payload):
    sock.sendall(struct.pack("=I", len(payload)) + payload)


def read_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(min(65536, n - len(data)))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def read_frame(sock):
    header = read_exact(sock, 4)
    if header is None:
        return None
    (length,) = struct.unpack("=I", header)
    payload = read_exact(sock, length)
    return None if payload is None else payload.decode("utf-8")


def build_request(command, fields, config_file):
    lines = [command] + list(fields)
    text = "\n".join(lines).encode("utf-8")
    if config_file is not None:
        with open(config_file, "rb") as f:
            config = f.read()
        text += b"\nCONFIG=" + str(len(config)).encode() + b"\n" + config
    return text


def serve(sock, hold):
    """Prints pushes and the reply; returns the exit status."""
    status = 2
    try:
        while True:
            payload = read_frame(sock)
            if payload is None:
                if status == 2:
                    print("connection closed without a reply", file=sys.stderr)
                return status
            if payload.startswith("EV\n"):
                print("EV " + payload[3:], flush=True)
                continue
            if status == 2:
                print(payload, flush=True)
                status = 0 if payload.startswith("OK\n") else 1
                if not hold:
                    return status
    except KeyboardInterrupt:
        return status


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--socket", default="/Library/Application Support/HalvoraConnect/helper.sock")
    parser.add_argument("--config", help="file whose bytes form the CONFIG part")
    parser.add_argument("--hold", action="store_true",
                        help="keep the connection open after the reply until interrupted, printing EV pushes")
    parser.add_argument("--listen", action="store_true", help="--hold, with STATUS when no command is given")
    parser.add_argument("command", nargs="?", help="command word, e.g. STATUS")
    parser.add_argument("fields", nargs="*", help="KEY=VALUE lines (or raw lines)")
    args = parser.parse_args()
    command = args.command or ("STATUS" if args.listen else None)
    if command is None:
        parser.error("a command is needed")

    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        sock.connect(args.socket)
    except OSError as e:
        print(f"cannot connect to {args.socket}: {e}", file=sys.stderr)
        return 2
    send_frame(sock, build_request(command, args.fields, args.config))
    return serve(sock, args.hold or args.listen)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(2)
