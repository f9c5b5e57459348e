# Shared by the WebDAV peer tests: a scratch folder and a devtool WebDAV
# server on a free loopback port, both removed when the test ends.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
WORK="$(mktemp -d /tmp/orbvane-webdav-peer-XXXXXX)"
SERVER_PID=""
DAV_USER="peer"
DAV_PASS="peer-pass"

cleanup() {
  if [[ -n "$SERVER_PID" ]]; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_server ROOT [extra devtool options...]: sets SERVER_PID and DAV_URL.
start_server() {
  local root="$1"
  shift
  mkdir -p "$root"
  "$DEVTOOL" --prefs "$WORK/prefs.json" --keychain memory webdav-serve --root "$root" --port 0 \
    --user "$DAV_USER" --pass "$DAV_PASS" "$@" >"$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if grep -q "listening on" "$WORK/server.log"; then
      DAV_URL="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/server.log")"
      return 0
    fi
    sleep 0.1
  done
  echo "server did not start:" >&2
  cat "$WORK/server.log" >&2
  return 1
}

# The server's peak resident memory in KiB.
server_peak_kib() {
  awk '/VmHWM/ {print $2}' "/proc/$SERVER_PID/status"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
