#!/usr/bin/env bash
# A folder share through the relay stand-in, made by fs-node: curl sees the
# shared sub-folder only, read-only and without the sync index; a new token
# retires the old link; a share whose folder went is dropped at the next
# start with one log line.
source "$(dirname "$0")/lib.sh"

"$HERE/../support/make-test-ca.sh" "$WORK/ca"
"$STANDIN" --port 0 --cert "$WORK/ca/cert.pem" --key "$WORK/ca/key.pem" --log "$WORK/relay.log" \
  >"$WORK/standin.out" 2>&1 &
PIDS+=($!)
wait_for "$WORK/standin.out" '"port"'
RELAY="127.0.0.1:$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$WORK/standin.out")"

prefs=(--prefs "$WORK/prefs.json" --keychain memory)
slot="$("$DEVTOOL" "${prefs[@]}" slots active)"
root="$WORK/R"
mkdir -p "$root/sub/inner" "$root/other"
printf 'hi\n' >"$root/sub/a.txt"
printf 'no\n' >"$root/other/b.txt"
printf 'top\n' >"$root/top.txt"
cat >"$WORK/account.json" <<JSON
{"email": "share.peer@example.com", "fs_dav_secret": "pw234567",
 "devices": [{"device_id": 1, "name": "Desk", "ip": "10.0.0.1", "created_at": "2026-01-01T00:00:00Z", "is_current": true}]}
JSON
printf '[{"host": "%s", "region": "", "weight": 1}]\n' "$RELAY" >"$WORK/relays.json"

mkfifo "$WORK/in"
"$DEVTOOL" "${prefs[@]}" fs-node --slot "$slot" --account "$WORK/account.json" --relays "$WORK/relays.json" \
  --api-host "$RELAY" --ca "$WORK/ca/ca.pem" <"$WORK/in" >"$WORK/node.out" 2>"$WORK/node.err" &
PIDS+=($!)
exec 3>"$WORK/in"
wait_for "$WORK/node.out" '"event":"ready"'

# send COMMAND: writes it and waits for its reply; prints the reply line.
send() {
  local want=$(($(grep -c '"reply"' "$WORK/node.out") + 1))
  echo "$1" >&3
  for _ in $(seq 1 300); do
    if (($(grep -c '"reply"' "$WORK/node.out") >= want)); then
      grep '"reply"' "$WORK/node.out" | sed -n "${want}p"
      return 0
    fi
    sleep 0.1
  done
  fail "no reply to $1: $(cat "$WORK/node.out" "$WORK/node.err")"
}
field() { python3 -c 'import json,sys; r=json.loads(sys.stdin.read()); print(r["result"]'"$1"')'; }

# code URL: the status curl gets.
code() { curl -s -o /dev/null -w '%{http_code}' --cacert "$WORK/ca/ca.pem" "$@"; }
# until_code WANT URL: polls until the link answers WANT (10 s).
until_code() {
  for _ in $(seq 1 100); do
    [[ "$(code "$2")" == "$1" ]] && return 0
    sleep 0.1
  done
  fail "$2 never answered $1 (last $(code "$2"))"
}

send "set-root $root" >/dev/null
relays="$(send "relays")"
[[ "$(field '["hosts"]' <<<"$relays")" == "['$RELAY']" ]] || fail "relays: $relays"
[[ "$(field '' <<<"$(send "select-relay $RELAY")")" == "$RELAY" ]] || fail "select-relay"
[[ "$(field '' <<<"$(send "select-relay elsewhere.example:8443")")" == "$RELAY" ]] || fail "unknown relay taken"
# No interface list: no address of this machine is published.
[[ "$(field '' <<<"$(send "addresses")")" == "{'lan': [], 'tunnel': []}" ]] || fail "addresses"
added="$(send "share add $root/sub")"
url="$(field '["url"]' <<<"$added")"
id="$(field '["id"]' <<<"$added")"
[[ "$url" == "https://$RELAY/fs/"* ]] || fail "share url $url"

until_code 200 "$url?json=1"
listing="$(curl -sS --fail --cacert "$WORK/ca/ca.pem" "$url?json=1")"
grep -q 'a.txt' <<<"$listing" || fail "a.txt not listed: $listing"
grep -q 'inner' <<<"$listing" || fail "inner not listed: $listing"
! grep -q 'b.txt\|top.txt\|other' <<<"$listing" || fail "outside the share listed: $listing"
[[ "$(curl -sS --fail --cacert "$WORK/ca/ca.pem" "${url}a.txt")" == "hi" ]] || fail "GET through the share"
[[ "$(code "$url?syncindex=1")" == "404" ]] || fail "sync index through a share"
printf 'x' >"$WORK/up.txt"
[[ "$(code -T "$WORK/up.txt" "${url}up.txt")" == "403" ]] || fail "PUT through a read-only share"
[[ ! -e "$root/sub/up.txt" ]] || fail "PUT landed"

regen="$(send "share regen $id")"
new_url="$(field '["url"]' <<<"$regen")"
[[ "$new_url" != "$url" ]] || fail "regen kept the url: $regen"
until_code 502 "$url?json=1"
until_code 200 "$new_url?json=1"

rm -r "$root/sub"
send "restart" >/dev/null
shares="$(send "shares")"
[[ "$(field '' <<<"$shares")" == "[]" ]] || fail "share of a missing folder kept: $shares"
[[ "$(grep -c 'снята: подпапка «sub»' "$WORK/node.out")" == 1 ]] || fail "not one log line: $(grep снята "$WORK/node.out")"
send "quit" >/dev/null
echo "ok"
