#!/usr/bin/env bash
# Three whole slots d1, d2, d3 of one account without interfaces or P2P, so
# that every pass goes through the relay stand-in, and the account's fourth
# device d4: rclone's WebDAV server behind a plain relay agent, which shows
# no passport. A file made, changed and deleted on one device reaches the
# others; concurrent edits end with the later one everywhere and one
# conflict copy; a device with sync off refuses, a stopped one is offline;
# d4 is skipped as foreign, neither expected nor missed; and while one
# device's folder contents vanished, no device deletes anything.
source "$(dirname "${BASH_SOURCE[0]}")/../p2p-peer/lib.sh"

R1="$WORK/d1/root" R2="$WORK/d2/root" R3="$WORK/d3/root"

# A failure shows the three roots, each file with its text.
eval "lib_$(declare -f fail)"
fail() {
  local root file
  for root in "$R1" "$R2" "$R3"; do
    echo "--- $root" >&2
    find "$root" -type f 2>/dev/null | sort | head -20 | while IFS= read -r file; do echo "$file: $(head -c 40 "$file")" >&2; done
  done
  lib_fail "$@"
}

# Unanswered "turn" signals keep P2P off, so no bridge joins the relay.
start_standin --no-turn
export ACCOUNT_DEVICES="1 2 3 4"
start_fs_node d1 1 3
start_fs_node d2 2 4
start_fs_node d3 3 5
FD_d1=3 FD_d2=4 FD_d3=5

token="$(fs_send d1 3 state | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["result"]["remoteToken"])')"
[[ -n "$token" ]] || fail "d1 has no remote token"

# d4: rclone, and a relay agent in front of it as the account's device d4.
mkdir -p "$WORK/d4"
printf 'not ours\n' >"$WORK/d4/foreign.txt"
rclone_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
rclone serve webdav "$WORK/d4" --addr "127.0.0.1:$rclone_port" >"$WORK/rclone.err" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 300); do
  curl -s -o /dev/null "http://127.0.0.1:$rclone_port/" && break
  sleep 0.1
done
"$DEVTOOL" relay agent --relay "$RELAY" --token "$token" --device d4 --port "$rclone_port" \
  --ca "$WORK/ca/ca.pem" >"$WORK/d4.out" 2>&1 &
PIDS+=($!)
wait_for "$WORK/d4.out" '"connected"'

# pass NAME CONDITION: forced passes on NAME until the outcome its reply
# reports meets CONDITION (Python over `info`) and the latest
# {"event":"sync"} line carries that outcome; a pass already running (a wake
# from another device) makes the command answer at once, hence the retries.
pass() {
  local name="$1" fd_var="FD_$1" reply
  for _ in $(seq 1 30); do
    reply="$(fs_send "$name" "${!fd_var}" "sync force")"
    python3 - "$WORK/$name.out" "$reply" "$2" <<'PY' && return 0
import json, sys
info = json.loads(sys.argv[2])["result"]
events = [json.loads(l) for l in open(sys.argv[1]) if '"event":"sync"' in l]
sys.exit(0 if eval(sys.argv[3]) and events and events[-1]["info"] == info else 1)
PY
    sleep 0.5
  done
  fail "$name: no pass with $2; last $reply"
}

# until_true SECONDS COMMAND...: polls until the command succeeds.
until_true() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  fail "never: $*"
}
holds() { [[ -f "$1" && "$(cat "$1")" == "$2" ]]; }
same_trees() { diff -r --exclude=Корзина "$R1" "$2" >/dev/null; }
# in_trash ROOT NAME TEXT: a stamped copy of NAME in the trash holds TEXT.
in_trash() {
  local copy
  while IFS= read -r copy; do
    [[ -n "$copy" && "$(cat "$copy")" == "$3" ]] && return 0
  done <<<"$(find "$1/Корзина" -name "$2" -type f 2>/dev/null)"
  return 1
}
file_count() { find "$1" -path "$1/Корзина" -prune -o -type f -print | wc -l; }
counts() { [[ "$(file_count "$1")" == "$2" ]]; }

# --- d4 is a stranger ----------------------------------------------------------
pass d1 'info["kind"] == "done" and info["devices"] == 2 and info["offline"] == 0 and info["refused"] == 0'
python3 - "$WORK/d1.out" "$token" <<'PY' || fail "d4 not skipped with one line a pass"
import json, re, sys
want = "сосед d4: ожидали «%s/d4», ответил «без паспорта (старая версия)» — пропущен" % sys.argv[2]
lines, since_pass = 0, 0
for line in open(sys.argv[1]):
    event = json.loads(line)
    if event.get("event") == "sync":
        assert since_pass <= 1, "two lines in one pass"
        since_pass = 0
    elif event.get("event") == "log" and re.search(r"\bd4\b", event["message"]):
        assert event["message"].endswith(want), event["message"]
        lines += 1
        since_pass += 1
assert lines >= 1, "no line for d4"
PY
[[ ! -e "$R1/foreign.txt" ]] || fail "d4's file came over"

# --- a new file, a change, a delete ----------------------------------------------
printf 'hello\n' >"$R1/hello.txt"
made=$SECONDS
until_true 60 holds "$R2/hello.txt" hello
until_true 60 holds "$R3/hello.txt" hello
echo "a new file reached d2 and d3 in $((SECONDS - made)) s"
until_true 60 same_trees d2 "$R2"
until_true 60 same_trees d3 "$R3"

printf 'changed on d2\n' >"$R2/hello.txt"
until_true 60 holds "$R1/hello.txt" "changed on d2"
until_true 60 holds "$R3/hello.txt" "changed on d2"

rm "$R3/hello.txt"
until_true 60 test ! -e "$R1/hello.txt"
until_true 60 test ! -e "$R2/hello.txt"
in_trash "$R1" 'hello~*.txt' "changed on d2" || fail "hello.txt not in d1's trash"
in_trash "$R2" 'hello~*.txt' "changed on d2" || fail "hello.txt not in d2's trash"

# --- concurrent edits -----------------------------------------------------------
printf 'base\n' >"$R1/c.txt"
until_true 60 holds "$R2/c.txt" base
until_true 60 holds "$R3/c.txt" base
# d2's edit is the later one by its time (a time in the future would be
# taken as the time of the scan).
printf 'edit on d1\n' >"$WORK/edit"
touch -d "@$(($(date +%s) - 60))" "$WORK/edit"
mv "$WORK/edit" "$R1/c.txt"
printf 'edit on d2\n' >"$R2/c.txt"
# Every device that replaces its copy of d1's edit keeps it under its own
# key: d1 always, d3 too when d1's edit reached it before d2's. Each copy
# holds d1's edit, and all three roots end with the same copies.
conflict_settled() {
  local root copies copy first
  for root in "$R1" "$R2" "$R3"; do
    holds "$root/c.txt" "edit on d2" || return 1
    copies="$(find "$root" -path "$root/Корзина" -prune -o -name '*sync-conflict*' -type f -print | sort)"
    [[ -n "$copies" ]] || return 1
    while IFS= read -r copy; do
      [[ "$(cat "$copy")" == "edit on d1" ]] || return 1
    done <<<"$copies"
    [[ "$root" == "$R1" ]] && first="${copies//$R1\//}"
    [[ "${copies//$root\//}" == "$first" ]] || return 1
  done
}
until_true 120 conflict_settled
until_true 60 same_trees d2 "$R2"
until_true 60 same_trees d3 "$R3"

# --- refused and offline ----------------------------------------------------------
fs_send d3 5 "sync-enabled off" >/dev/null
pass d1 'info["kind"] == "done" and info["devices"] == 1 and info["refused"] == 1'
fs_send d2 4 "stop" >/dev/null
pass d1 'info["kind"] == "offlineAndRefused" and info["refused"] == 1 and info["offline"] == 1'
fs_send d3 5 "sync-enabled on" >/dev/null
fs_send d2 4 "start" >/dev/null
wait_for "$WORK/relay.log" '"device":"d2"'
pass d1 'info["kind"] == "done" and info["devices"] == 2'

# --- the folder's contents vanish ---------------------------------------------------
# d1 takes a vanish for a lost folder when more than 100 paths, over half of
# its live ones, are gone and fewer than 10 are left; this one leaves 9:
# c.txt, its conflict copies (one or two, see above) and enough new files
# beside them. The other new files, 148 in all, sit in one folder that
# leaves d1's root in a single rename, so that no scan sees half of it.
copies=$(find "$R1" -path "$R1/Корзина" -prune -o -name '*sync-conflict*' -type f -print | wc -l)
((copies == 1 || copies == 2)) || fail "d1 has $copies conflict copies"
kept=$((9 - 1 - copies))
gone=$((148 - kept))
mkdir -p "$WORK/away" "$R1/many"
total=$(($(file_count "$R1") + 148))
for i in $(seq 1 "$kept"); do printf '%s\n' "$i" >"$R1/f$i.txt"; done
for i in $(seq $((kept + 1)) 148); do printf '%s\n' "$i" >"$R1/many/f$i.txt"; done
until_true 120 counts "$R2" "$total"
until_true 120 counts "$R3" "$total"
mv "$R1/many" "$WORK/away/"
wait_for "$WORK/d1.out" '"kind":"folderContentsVanished"' 60
pass d2 'info["kind"] == "done" and info["deleted"] == 0'
pass d3 'info["kind"] == "done" and info["deleted"] == 0'
counts "$R2" "$total" || fail "d2 lost files: $(file_count "$R2")"
counts "$R3" "$total" || fail "d3 lost files: $(file_count "$R3")"
counts "$R1" $((total - gone)) || fail "d1 has $(file_count "$R1")"
pass d1 'info["kind"] == "folderContentsVanished"'

for node in d1 d2 d3; do
  fd_var="FD_$node"
  fs_send "$node" "${!fd_var}" "quit" >/dev/null
done
echo "PASS"
