# Shared by the peer-link tests: a test CA, the relay stand-in, a devtool
# WebDAV server for d2's folder and two devtool P2P nodes that each ask for
# a bridge to the other (as each device's sync pass does, which is also how
# the answering side learns the ICE list), all on loopback and all stopped
# when the test ends.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
STANDIN="${ORBVANE_RELAY_STANDIN:?ORBVANE_RELAY_STANDIN must name the relay_standin program}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d /tmp/orbvane-p2p-peer-XXXXXX)"
PIDS=()
DAV_USER="orbvane"
DAV_PASS="peer-secret"
TOKEN="T"

cleanup() {
  for pid in "${PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$WORK"/*.out "$WORK"/*.err; do
    [[ -f "$log" ]] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}

# wait_for FILE PATTERN [SECONDS]: until the pattern shows up in the file.
wait_for() {
  local tenths=$((${3:-20} * 10))
  for _ in $(seq 1 "$tenths"); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$2' in $1"
}

# start_standin [stand-in options...]: sets RELAY (host:port) and STANDIN_PID.
start_standin() {
  "$HERE/../support/make-test-ca.sh" "$WORK/ca"
  "$STANDIN" --port 0 --cert "$WORK/ca/cert.pem" --key "$WORK/ca/key.pem" --log "$WORK/relay.log" "$@" \
    >"$WORK/standin.out" 2>&1 &
  STANDIN_PID=$!
  PIDS+=("$STANDIN_PID")
  wait_for "$WORK/standin.out" '"port"'
  RELAY="127.0.0.1:$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$WORK/standin.out")"
}

# start_server ROOT: d2's WebDAV server; sets DAV_PORT.
start_server() {
  mkdir -p "$1"
  "$DEVTOOL" --prefs "$WORK/prefs.json" --keychain memory webdav-serve --root "$1" --port 0 \
    --user "$DAV_USER" --pass "$DAV_PASS" >"$WORK/server.out" 2>&1 &
  PIDS+=($!)
  wait_for "$WORK/server.out" "listening on"
  DAV_PORT="$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\)\/.*/\1/p' "$WORK/server.out")"
}

# start_node NAME PORT [p2p node options...]: NAME's output goes to
# $WORK/NAME.out (JSON lines) and $WORK/NAME.err (log lines).
start_node() {
  local name="$1" port="$2"
  shift 2
  "$DEVTOOL" p2p node --relay "$RELAY" --token "$TOKEN" --device "$name" --port "$port" \
    --ca "$WORK/ca/ca.pem" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PIDS+=($!)
  wait_for "$WORK/$name.out" '"connected"'
}

# The authority of d1's bridge to d2, once it stands (30 s).
bridge_authority() {
  wait_for "$WORK/d1.out" '"event":"bridge","peer":"d2","authority":"127' 30
  sed -n 's/.*"event":"bridge","peer":"d2","authority":"\([^"]*\)".*/\1/p' "$WORK/d1.out" | head -1
}
