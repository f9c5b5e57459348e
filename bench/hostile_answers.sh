#!/usr/bin/env bash
# Peak memory and CPU of the devtool against hostile network answers
# (bench/hostile_peer.py): a PROPFIND entity bomb and a 520 MB listing
# (webdav-browse), a peer index with a 100,000-key version vector (fs-sync)
# and one 256 MiB relay message (relay agent). One line per case; each
# should stay far under 300 MB. Usage: bench/hostile_answers.sh BUILD_DIR
set -euo pipefail

build="$(cd "${1:?usage: hostile_answers.sh BUILD_DIR}" && pwd)"
devtool="$build/bin/orbvane-devtool"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/orbvane-hostile-bench-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

port_of() {
  for _ in $(seq 1 100); do
    grep -q '"port"' "$1" 2>/dev/null && { sed -n 's/.*"port": *\([0-9]*\).*/\1/p' "$1"; return 0; }
    sleep 0.1
  done
  return 1
}

python3 "$here/hostile_peer.py" http >"$work/http.out" 2>/dev/null &
pids+=($!)
port="$(port_of "$work/http.out")"
dav=("$devtool" --prefs "$work/prefs.json" --keychain memory)

measure() { # NAME COMMAND...
  local name="$1"
  shift
  /usr/bin/time -f "%M %U %S" -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
  read -r kib user sys <"$work/time"
  printf '%-22s peak %6d MB  cpu %6.2f s  %s\n' "$name" "$((kib / 1024))" "$(echo "$user + $sys" | bc -l)" \
    "$(grep -o '"error":"[^"]*"' "$work/out" | head -1)"
}

measure "propfind entity bomb" "${dav[@]}" webdav-browse "http://127.0.0.1:$port/bomb/" --user u --pass p list
measure "propfind 520 MB" "${dav[@]}" webdav-browse "http://127.0.0.1:$port/huge/" --user u --pass p list
mkdir -p "$work/root" "$work/state"
measure "index 100,000 keys" "${dav[@]}" fs-sync --root "$work/root" --device me --state "$work/state" \
  --peer "http://127.0.0.1:$port/" --user u --pass p

"$here/../tests/support/make-test-ca.sh" "$work/ca" >/dev/null 2>&1
python3 "$here/hostile_peer.py" relay "$work/ca/cert.pem" "$work/ca/key.pem" >"$work/relay.out" 2>/dev/null &
pids+=($!)
relay_port="$(port_of "$work/relay.out")"
"$devtool" relay agent --relay "127.0.0.1:$relay_port" --token T --device d1 --port 9 --ca "$work/ca/ca.pem" \
  >"$work/agent.out" 2>&1 &
agent=$!
pids+=($agent)
sleep 10
printf '%-22s peak %6d MB\n' "relay message 256 MiB" "$(($(awk '/VmHWM/ {print $2}' "/proc/$agent/status") / 1024))"
