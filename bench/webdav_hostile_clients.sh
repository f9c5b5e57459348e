#!/usr/bin/env bash
# The WebDAV server under clients that hold connections without making
# progress: how long a normal GET takes beside 300 connections trickling
# their request heads, and the server's memory with 200 downloads of a
# 200 MB file that are never read, and a small GET while a JSON listing of
# 100,000 entries is made.
#
#   bench/webdav_hostile_clients.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root_dir/build}"
devtool="$build/bin/orbvane-devtool"
[[ -x "$devtool" ]] || { echo "build first: $devtool missing" >&2; exit 1; }

work="$(mktemp -d /tmp/orbvane-bench-hostile-XXXXXX)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root"
echo small >"$work/root/small.txt"
mkdir -p "$work/root/many"
python3 -c 'import os, sys
for i in range(100000): open(os.path.join(sys.argv[1], "f%06d" % i), "w").close()' "$work/root/many"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/root/big.bin"
ulimit -n 4096
"$devtool" --prefs "$work/prefs.json" --keychain memory webdav-serve --root "$work/root" --port 0 \
  --user u --pass p >"$work/serve.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q "listening on" "$work/serve.log" && break; sleep 0.1; done
port="$(sed -n 's/.*listening on http:\/\/[^:]*:\([0-9]*\)\/.*/\1/p' "$work/serve.log")"

python3 - "$port" "$pid" <<'PY'
import base64, socket, sys, time
port, pid = int(sys.argv[1]), sys.argv[2]
auth = base64.b64encode(b"u:p").decode()

def rss_mib():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024

def timed_get():
    start = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(f"GET /small.txt HTTP/1.1\r\nHost: x\r\nAuthorization: Basic {auth}\r\nConnection: close\r\n\r\n".encode())
    data = b""
    while True:
        got = s.recv(65536)
        if not got:
            break
        data += got
    s.close()
    return time.monotonic() - start, data.split(b" ")[1].decode()

slow = []
for _ in range(300):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /small.txt HTTP/1.1\r\nHo")
    slow.append(s)
time.sleep(1)
took, status = timed_get()
print(f"GET beside 300 slow heads: {status} in {took * 1000:.1f} ms")
for s in slow:
    s.close()

stalled = []
for _ in range(200):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 * 1024)
    s.sendall(f"GET /big.bin HTTP/1.1\r\nHost: x\r\nAuthorization: Basic {auth}\r\n\r\n".encode())
    stalled.append(s)
time.sleep(3)
print(f"RSS with 200 stalled downloads of 200 MB: {rss_mib():.0f} MiB")
took, status = timed_get()
print(f"GET beside them: {status} in {took * 1000:.1f} ms")
for s in stalled:
    s.close()

import threading
def listing():
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(f"GET /many/?json=1&limit=0&sort=size HTTP/1.1\r\nHost: x\r\nAuthorization: Basic {auth}\r\nConnection: close\r\n\r\n".encode())
    while s.recv(1 << 20):
        pass
worst = 0.0
for _ in range(5):
    t = threading.Thread(target=listing)
    t.start()
    while t.is_alive():
        worst = max(worst, timed_get()[0])
    t.join()
print(f"slowest small GET beside a 100,000-entry JSON listing: {worst * 1000:.1f} ms")
PY
