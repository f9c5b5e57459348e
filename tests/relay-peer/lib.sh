# Shared by the relay peer tests: a test CA, the relay stand-in, a devtool
# WebDAV server and a devtool relay agent in front of it, all on loopback
# ports and all stopped when the test ends.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
STANDIN="${ORBVANE_RELAY_STANDIN:?ORBVANE_RELAY_STANDIN must name the relay_standin program}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d /tmp/orbvane-relay-peer-XXXXXX)"
PIDS=()
DAV_USER="peer"
DAV_PASS="peer-pass"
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
  exit 1
}

# wait_for FILE PATTERN: until the pattern shows up in the file (10 s).
wait_for() {
  for _ in $(seq 1 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

# start_relay ROOT [agent options...]: sets RELAY (host:port) and AGENT_PID.
# STANDIN_OPTIONS (words) go to the stand-in.
start_relay() {
  local root="$1"
  shift
  mkdir -p "$root"
  "$HERE/../support/make-test-ca.sh" "$WORK/ca"
  # shellcheck disable=SC2086
  "$STANDIN" --port 0 --cert "$WORK/ca/cert.pem" --key "$WORK/ca/key.pem" --log "$WORK/relay.log" \
    ${STANDIN_OPTIONS:-} >"$WORK/standin.out" 2>&1 &
  PIDS+=($!)
  wait_for "$WORK/standin.out" '"port"'
  RELAY="127.0.0.1:$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$WORK/standin.out")"
  "$DEVTOOL" --prefs "$WORK/prefs.json" --keychain memory webdav-serve --root "$root" --port 0 \
    --user "$DAV_USER" --pass "$DAV_PASS" >"$WORK/server.log" 2>&1 &
  PIDS+=($!)
  wait_for "$WORK/server.log" "listening on"
  local dav_port
  dav_port="$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\)\/.*/\1/p' "$WORK/server.log")"
  "$DEVTOOL" relay agent --relay "$RELAY" --token "$TOKEN" --device d1 --port "$dav_port" \
    --ca "$WORK/ca/ca.pem" "$@" >"$WORK/agent.out" 2>&1 &
  AGENT_PID=$!
  PIDS+=($AGENT_PID)
  wait_for "$WORK/agent.out" '"connected"'
}
