# Shared by the VPN peer tests: the programs under test, a scratch folder
# and the processes started, both removed at the end.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
WORK="$(mktemp -d /tmp/orbvane-vpn-peer-XXXXXX)"
PIDS=()

cleanup() {
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}

# A free port on 127.0.0.1.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_port PORT: until something listens there.
wait_port() {
  for _ in $(seq 1 100); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "nothing listens on $1"
}
