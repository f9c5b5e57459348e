#!/usr/bin/env bash
# A file (200 MB unless told) PUT and GET on one device's WebDAV server from
# another device, through the relay stand-in and a relay agent, and through a
# WebRTC bridge between two `p2p node`s (webrtcbin on loopback host
# candidates): MB/s for each and the peak memory growth of the agent and of
# the two nodes. Goal: the bridge at least as fast as the relay.
# Usage: bench/p2p_vs_relay.sh BUILD_DIR [SIZE_MB]
set -euo pipefail

build="$(cd "${1:?usage: p2p_vs_relay.sh BUILD_DIR [SIZE_MB]}" && pwd)"
size_mb="${2:-200}"
devtool="$build/bin/orbvane-devtool"
standin="$build/bin/test-support/relay_standin"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/orbvane-p2p-bench-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # FILE PATTERN [SECONDS]
  for _ in $(seq 1 $((${3:-10} * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  cat "$1" >&2
  return 1
}
kib() { awk "/$2/ {print \$2}" "/proc/$1/status"; }

"$here/../tests/support/make-test-ca.sh" "$work/ca"
"$standin" --port 0 --cert "$work/ca/cert.pem" --key "$work/ca/key.pem" --ice-servers '[]' --log /dev/null \
  >"$work/standin.out" 2>&1 &
pids+=($!)
wait_for "$work/standin.out" '"port"'
relay="127.0.0.1:$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$work/standin.out")"
mkdir -p "$work/root"
"$devtool" --prefs "$work/prefs.json" --keychain memory webdav-serve --root "$work/root" --port 0 \
  --user u --pass p >"$work/server.log" 2>&1 &
pids+=($!)
wait_for "$work/server.log" "listening on"
dav_port="$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\)\/.*/\1/p' "$work/server.log")"
"$devtool" relay agent --relay "$relay" --token T --device d2 --port "$dav_port" --ca "$work/ca/ca.pem" \
  >"$work/agent.out" 2>&1 &
agent=$!
pids+=($agent)
wait_for "$work/agent.out" '"connected"'
"$devtool" p2p node --relay "$relay" --token P --device d2 --port "$dav_port" --peer d1 --ice-local 127.0.0.1 \
  --ca "$work/ca/ca.pem" >"$work/d2.out" 2>"$work/d2.err" &
node2=$!
pids+=($node2)
"$devtool" p2p node --relay "$relay" --token P --device d1 --port 1 --peer d2 --ice-local 127.0.0.1 \
  --ca "$work/ca/ca.pem" >"$work/d1.out" 2>"$work/d1.err" &
node1=$!
pids+=($node1)
wait_for "$work/d1.out" '"peer":"d2","authority":"127' 30
bridge="$(sed -n 's/.*"peer":"d2","authority":"\([^"]*\)".*/\1/p' "$work/d1.out" | head -1)"
agent_start="$(kib $agent VmRSS)"
node1_start="$(kib $node1 VmRSS)"
node2_start="$(kib $node2 VmRSS)"

head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/src.bin"
c=(curl -sS --fail --cacert "$work/ca/ca.pem" -u u:p)
run() { # NAME URL
  local t0 t1
  t0=$(date +%s.%N); "${c[@]}" -T "$work/src.bin" "$2bench.bin" >/dev/null; t1=$(date +%s.%N)
  printf '%-8s PUT %8.1f MB/s\n' "$1" "$(echo "$size_mb * 1.048576 / ($t1 - $t0)" | bc -l)"
  t0=$(date +%s.%N); "${c[@]}" "$2bench.bin" -o "$work/back.bin"; t1=$(date +%s.%N)
  printf '%-8s GET %8.1f MB/s\n' "$1" "$(echo "$size_mb * 1.048576 / ($t1 - $t0)" | bc -l)"
  cmp "$work/src.bin" "$work/back.bin"
  rm -f "$work/back.bin" "$work/root/bench.bin"
}
run relay "https://$relay/fs/T/d2/"
run bridge "http://$bridge/"
echo "agent      peak growth $(( ($(kib $agent VmHWM) - agent_start) / 1024 )) MiB"
echo "d1 (client) peak growth $(( ($(kib $node1 VmHWM) - node1_start) / 1024 )) MiB"
echo "d2 (server) peak growth $(( ($(kib $node2 VmHWM) - node2_start) / 1024 )) MiB"
