#!/usr/bin/env bash
# curl through the relay stand-in and a relay agent: a file comes back as
# stored, an upload lands byte for byte, wakes reach only other devices.
source "$(dirname "$0")/lib.sh"

root="$WORK/root"
mkdir -p "$root"
printf 'hello\n' >"$root/f"
start_relay "$root"
base="https://$RELAY/fs/$TOKEN/d1"
c=(curl -sS --fail --cacert "$WORK/ca/ca.pem" -u "$DAV_USER:$DAV_PASS")

[[ "$("${c[@]}" "$base/f")" == "hello" ]] || fail "GET through the relay"
head -c 64000000 /dev/urandom >"$WORK/up.bin"
"${c[@]}" -T "$WORK/up.bin" "$base/up.bin" >/dev/null || fail "PUT through the relay"
cmp "$WORK/up.bin" "$root/up.bin" || fail "uploaded bytes differ"
# The download's own peak: the agent holds its code and libraries (which
# grow with the program) plus what is in flight, never the body whole.
echo 5 >"/proc/$AGENT_PID/clear_refs"
settled="$(awk '/VmRSS/ {print $2}' "/proc/$AGENT_PID/status")"
"${c[@]}" "$base/up.bin" | cmp - "$WORK/up.bin" || fail "downloaded bytes differ"
peak="$(awk '/VmHWM/ {print $2}' "/proc/$AGENT_PID/status")"

code="$(curl -s -o /dev/null -w '%{http_code}' --cacert "$WORK/ca/ca.pem" "https://$RELAY/fs/$TOKEN/nobody/f")"
[[ "$code" == "502" ]] || fail "no agent answered $code"

curl -sS --cacert "$WORK/ca/ca.pem" -X POST "https://$RELAY/fs-wake/$TOKEN?from=d2" >/dev/null
curl -sS --cacert "$WORK/ca/ca.pem" -X POST "https://$RELAY/fs-wake/$TOKEN?from=d1" >/dev/null
wait_for "$WORK/agent.out" '"from":"d2"'
sleep 0.3
! grep -q '"from":"d1"' "$WORK/agent.out" || fail "own wake reported"

(( peak - settled < 40 * 1024 )) || fail "the download grew the agent by $((peak - settled)) KiB (peak ${peak} KiB)"
echo "ok (agent peak ${peak} KiB during the download, ${settled} KiB before it)"
