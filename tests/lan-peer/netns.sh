#!/usr/bin/env bash
# The LAN sweep finds a device's file server on the neighbouring address of
# a /24 it shares with it: two network namespaces, a veth pair renamed eth0
# on both sides, 10.99.0.1/24 and 10.99.0.2/24, no default route. The server
# in the second namespace is asked by the sweep in the first.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"

if [[ "$(id -u)" != 0 ]]; then
  echo "SKIP: making network namespaces needs root"
  exit 77
fi
if ! ip netns list >/dev/null 2>&1; then
  echo "SKIP: ip netns is not available here"
  exit 77
fi

NS_A="orbvane-nsA-$$"
NS_B="orbvane-nsB-$$"
WORK="$(mktemp -d /tmp/orbvane-lan-peer-XXXXXX)"
PIDS=()

cleanup() {
  for pid in "${PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  ip netns del "$NS_A" 2>/dev/null || true
  ip netns del "$NS_B" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

wait_for() {
  for _ in $(seq 1 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

ip netns add "$NS_A"
ip netns add "$NS_B"
ip link add "oA$$" type veth peer name "oB$$"
ip link set "oA$$" netns "$NS_A"
ip link set "oB$$" netns "$NS_B"
ip -n "$NS_A" link set "oA$$" name eth0
ip -n "$NS_B" link set "oB$$" name eth0
ip -n "$NS_A" addr add 10.99.0.1/24 dev eth0
ip -n "$NS_B" addr add 10.99.0.2/24 dev eth0
for ns in "$NS_A" "$NS_B"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
done

mkdir -p "$WORK/root"
ip netns exec "$NS_B" "$DEVTOOL" --prefs "$WORK/prefs.json" --keychain memory webdav-serve --root "$WORK/root" \
  --port 0 --user u --pass secret-pass --bind 10.99.0.2 --identity T/d2 >"$WORK/server.log" 2>&1 &
PIDS+=($!)
wait_for "$WORK/server.log" "listening on"
port="$(sed -n 's/.*listening on http:\/\/10.99.0.2:\([0-9]*\)\/.*/\1/p' "$WORK/server.log")"
[[ -n "$port" ]] || fail "no port in $(cat "$WORK/server.log")"

# The server is reachable only on its own address, not on the namespace's
# loopback.
! ip netns exec "$NS_B" curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/" || fail "served on loopback"

found="$(ip netns exec "$NS_A" "$DEVTOOL" lan sweep --token T --peer d2 --port "$port" --interfaces system)"
[[ "$found" == "{\"T/d2\":\"10.99.0.2:$port\"}" ]] || fail "sweep printed $found"

# Another slot's device, or another token, is not claimed.
found="$(ip netns exec "$NS_A" "$DEVTOOL" lan sweep --token U --peer d2 --port "$port" --interfaces system)"
[[ "$found" == "{}" ]] || fail "sweep under another token printed $found"

# Without an interface list the sweep asks nobody.
found="$(ip netns exec "$NS_A" "$DEVTOOL" lan sweep --token T --peer d2 --port "$port")"
[[ "$found" == "{}" ]] || fail "sweep without interfaces printed $found"
echo "ok"
