#!/usr/bin/env bash
# The reachability probes against microsocks (with and without user name
# and password), a plain TCP listener as the messenger target and an HTTP
# server answering /generate_204.
source "$(dirname "$0")/lib.sh"
command -v microsocks >/dev/null || { echo "skipped: microsocks is not installed" >&2; exit 77; }

OPEN=$(free_port); AUTH=$(free_port); TARGET=$(free_port); HTTP=$(free_port); NOBODY=$(free_port)
microsocks -i 127.0.0.1 -p "$OPEN" >/dev/null 2>&1 & PIDS+=($!)
microsocks -i 127.0.0.1 -p "$AUTH" -u orbvane -P wextu >/dev/null 2>&1 & PIDS+=($!)
python3 -c "
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $TARGET)); s.listen(64)
while True: s.accept()" & PIDS+=($!)
python3 -c "
import http.server
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_GET(self):
        self.send_response(204 if self.path == '/generate_204' else 200)
        self.send_header('Content-Length', '0'); self.end_headers()
    def log_message(self, *a): pass
http.server.HTTPServer(('127.0.0.1', $HTTP), H).serve_forever()" & PIDS+=($!)
for port in "$OPEN" "$AUTH" "$TARGET" "$HTTP"; do wait_port "$port"; done

probe() { "$DEVTOOL" probe "$@"; }
expect_eq "messenger with the settings' credentials" "$(probe telegram --port "$AUTH" --targets "127.0.0.1:$TARGET")" true
expect_eq "messenger with a wrong password" \
  "$(probe telegram --port "$AUTH" --targets "127.0.0.1:$TARGET" --socks-pass x)" false
expect_eq "messenger without authentication" "$(probe telegram --port "$OPEN" --targets "127.0.0.1:$TARGET")" true
expect_eq "messenger without an inbound" "$(probe telegram --port "$NOBODY" --targets "127.0.0.1:$TARGET")" true
expect_eq "messenger to a closed target" "$(probe telegram --port "$OPEN" --targets "127.0.0.1:$NOBODY")" false
expect_eq "204 through the proxy" "$(probe tunnel-alive --port "$OPEN" --http-target "127.0.0.1:$HTTP")" true
expect_eq "204 without an inbound" "$(probe tunnel-alive --port "$NOBODY" --http-target "127.0.0.1:$HTTP")" true
expect_eq "alternative without an inbound" "$(probe alt 0 --port "$NOBODY")" false
expect_eq "alternative through the proxy" \
  "$(probe alt 0 --port "$OPEN" --http-target "127.0.0.1:$HTTP" --targets "127.0.0.1:$TARGET")" true
