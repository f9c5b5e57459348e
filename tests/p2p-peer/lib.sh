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
  local tenths=$((${3:-60} * 10))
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

# start_fs_node NAME ID FD [fs-node options...]: a whole file-server slot of
# the account's device ID (key "dID"; the account's devices are the ids in
# $ACCOUNT_DEVICES, ID alone when unset) with its root in $WORK/NAME/root and
# its server behind $DAV_USER/$DAV_PASS, relayed by the stand-in, its
# commands written to file descriptor FD; output in $WORK/NAME.out (JSON
# lines) and $WORK/NAME.err (log lines). Returns once the relay has the
# slot's agent.
start_fs_node() {
  local name="$1" id="$2" fd="$3"
  shift 3
  local dir="$WORK/$name"
  mkdir -p "$dir/root"
  local devices="" other
  for other in ${ACCOUNT_DEVICES:-$id}; do
    devices+="${devices:+, }{\"device_id\": $other, \"name\": \"Desk $other\", \"ip\": \"10.0.0.$other\","
    devices+=" \"created_at\": \"2026-01-01T00:00:00Z\", \"is_current\": $([[ $other == "$id" ]] && echo true || echo false)}"
  done
  cat >"$dir/account.json" <<JSON
{"email": "p2p.peer@example.com", "fs_dav_secret": "pw234567", "devices": [$devices]}
JSON
  printf '[{"host": "%s", "region": "", "weight": 1}]\n' "$RELAY" >"$dir/relays.json"
  local prefs=(--prefs "$dir/prefs.json" --keychain memory)
  local slot
  slot="$(HOME="$dir" "$DEVTOOL" "${prefs[@]}" slots active)"
  mkfifo "$dir/in"
  HOME="$dir" "$DEVTOOL" "${prefs[@]}" fs-node --slot "$slot" --account "$dir/account.json" \
    --relays "$dir/relays.json" --api-host "$RELAY" --ca "$WORK/ca/ca.pem" "$@" \
    <"$dir/in" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PIDS+=($!)
  eval "exec $fd>\"$dir/in\""
  wait_for "$WORK/$name.out" '"event":"ready"'
  fs_send "$name" "$fd" "set-root $dir/root" >/dev/null
  fs_send "$name" "$fd" "set-credentials $DAV_USER $DAV_PASS" >/dev/null
  fs_send "$name" "$fd" "start" >/dev/null
  wait_for "$WORK/relay.log" "\"device\":\"d$id\""
}

# fs_send NAME FD COMMAND: writes the command and prints its reply line.
fs_send() {
  local name="$1" fd="$2" out="$WORK/$1.out"
  local want=$(($(grep -c '"reply"' "$out") + 1))
  echo "$3" >&"$fd"
  for _ in $(seq 1 600); do
    if (($(grep -c '"reply"' "$out") >= want)); then
      grep '"reply"' "$out" | sed -n "${want}p"
      return 0
    fi
    sleep 0.1
  done
  fail "$name gave no reply to $3"
}

# bridge_d1_to_d2: sets AUTHORITY to d1's bridge to d2 (fs-node slots d1 on
# descriptor 3, d2 on 4). d2 asks first: that fetches its ICE list (without
# it d2 ignores offers) and invites d1, whose key sorts first, to offer. Its
# ask is repeated until the stand-in passed the invite on, as a slot whose
# agent the relay does not know yet cannot signal; d1 is asked only then, so
# its offer never meets a d2 without the list.
bridge_d1_to_d2() {
  local reply invited='"delivered":true,"event":"signal","kind":"invite","t":[0-9]+,"to":"d1"'
  for _ in $(seq 1 30); do
    reply="$(fs_send d2 4 "p2p bridge d1")"
    [[ "$reply" == *'"result":{"authority":null}'* ]] || fail "d2 bridged itself: $reply"
    grep -qE "$invited" "$WORK/relay.log" && break
    sleep 1
  done
  grep -qE "$invited" "$WORK/relay.log" || fail "d2 never invited d1"
  AUTHORITY=""
  for _ in $(seq 1 30); do
    reply="$(fs_send d1 3 "p2p bridge d2")"
    AUTHORITY="$(sed -n 's/.*"result":{"authority":"\([^"]*\)"}.*/\1/p' <<<"$reply")"
    [[ -n "$AUTHORITY" ]] && break
    sleep 1
  done
  [[ "$AUTHORITY" =~ ^127\.0\.0\.1:[0-9]+$ ]] || fail "bridge authority '$AUTHORITY'"
}
