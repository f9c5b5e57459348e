#!/usr/bin/env bash
# 1 GiB GET and PUT against the WebDAV server directly, through the relay
# stand-in and a relay agent, and through `bridge loop`: MB/s for each and the
# peak memory growth of the agent and the bridge (under 64 MiB).
# Usage: bench/relay_throughput.sh BUILD_DIR [SIZE_MB] [BRIDGE_RATE_BYTES_PER_S]
set -euo pipefail

build="$(cd "${1:?usage: relay_throughput.sh BUILD_DIR [SIZE_MB] [RATE]}" && pwd)"
size_mb="${2:-1024}"
rate="${3:-0}"
devtool="$build/bin/orbvane-devtool"
standin="$build/bin/test-support/relay_standin"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/orbvane-relay-bench-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  for _ in $(seq 1 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  cat "$1" >&2
  return 1
}
kib() { awk "/$2/ {print \$2}" "/proc/$1/status"; }

"$here/../tests/support/make-test-ca.sh" "$work/ca"
"$standin" --port 0 --cert "$work/ca/cert.pem" --key "$work/ca/key.pem" --log /dev/null >"$work/standin.out" 2>&1 &
pids+=($!)
wait_for "$work/standin.out" '"port"'
relay="127.0.0.1:$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$work/standin.out")"
mkdir -p "$work/root"
"$devtool" --prefs "$work/prefs.json" --keychain memory webdav-serve --root "$work/root" --port 0 \
  --user u --pass p >"$work/server.log" 2>&1 &
pids+=($!)
wait_for "$work/server.log" "listening on"
direct="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/server.log")"
dav_port="$(echo "$direct" | sed -n 's/.*:\([0-9]*\)\/$/\1/p')"
"$devtool" relay agent --relay "$relay" --token T --device d1 --port "$dav_port" --ca "$work/ca/ca.pem" \
  >"$work/agent.out" 2>&1 &
agent=$!
pids+=($agent)
wait_for "$work/agent.out" '"connected"'
"$devtool" bridge loop --target-port "$dav_port" --rate "$rate" >"$work/bridge.out" 2>&1 &
bridge=$!
pids+=($bridge)
wait_for "$work/bridge.out" baseUrl
bridged="$(sed -n 's/.*"baseUrl":"\([^"]*\)".*/\1/p' "$work/bridge.out")"
agent_start="$(kib $agent VmRSS)"
bridge_start="$(kib $bridge VmRSS)"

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
run direct "$direct"
run relay "https://$relay/fs/T/d1/"
run bridge "$bridged"
echo "agent  peak growth $(( ($(kib $agent VmHWM) - agent_start) / 1024 )) MiB"
echo "bridge peak growth $(( ($(kib $bridge VmHWM) - bridge_start) / 1024 )) MiB"
