# Shared by the sync peer tests: a scratch folder, devtool WebDAV servers on
# free loopback ports, and helpers; everything is stopped and removed when
# the test ends.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
WORK="$(mktemp -d /tmp/orbvane-sync-peer-XXXXXX)"
PIDS=()
DAV_USER="peer"
DAV_PASS="peer-pass"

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

# wait_for_line LOG PATTERN: waits up to 10 s for PATTERN in LOG.
wait_for_line() {
  for _ in $(seq 1 100); do
    grep -q "$2" "$1" && return 0
    sleep 0.1
  done
  cat "$1" >&2
  return 1
}

# serve NAME ROOT [devtool options...]: starts a server; its URL lands in
# URL_<NAME>, its process id in PID_<NAME>.
serve() {
  local name="$1" root="$2"
  shift 2
  mkdir -p "$root"
  "$DEVTOOL" --keychain memory webdav-serve --root "$root" --port 0 --user "$DAV_USER" --pass "$DAV_PASS" \
    "$@" >"$WORK/$name.log" 2>&1 &
  local pid=$!
  PIDS+=("$pid")
  printf -v "PID_$name" '%s' "$pid"
  wait_for_line "$WORK/$name.log" "listening on" || fail "server $name did not start"
  printf -v "URL_$name" '%s' "$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/$name.log")"
}

# stop NAME: stops the server started as NAME.
stop() {
  local var="PID_$1"
  kill -TERM "${!var}" 2>/dev/null || true
  wait "${!var}" 2>/dev/null || true
}

# json_field JSON KEY: one top-level value of a JSON object.
json_field() {
  python3 -c 'import json,sys; v=json.loads(sys.argv[1])[sys.argv[2]]; print(json.dumps(v) if isinstance(v,(list,dict)) else v)' "$1" "$2"
}

# A free loopback TCP port.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# wait_for_port PORT: waits up to 10 s for a listener.
wait_for_port() {
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
