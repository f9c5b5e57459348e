#!/usr/bin/env bash
# runner-call against a running orbvane-helper (its own support folder, the
# stand-in engine as sing-box), and the device fingerprint against systemd.
source "$(dirname "$0")/lib.sh"

T="$WORK/support"
mkdir -p "$T/bin"
cp "$ENGINE" "$T/bin/sing-box"
"$HELPER" --support-dir "$T" >"$WORK/helper.log" 2>&1 &
HELPER_PID=$!
CLEANUP+=("kill -TERM $HELPER_PID; wait $HELPER_PID")
for _ in $(seq 1 100); do [[ -S "$T/helper.sock" ]] && break; sleep 0.05; done
[[ -S "$T/helper.sock" ]] || fail "the daemon did not listen: $(cat "$WORK/helper.log")"

call() { "$DEVTOOL" runner-call --support-dir "$T" "$@"; }
starts() { python3 "$HELPERCTL" --socket "$T/helper.sock" GETLOGS | grep -c 'Start: begin' || true; }

expect_eq "boot VPN before any start" "$(call getBootVpn)" '"0\n"'

out="$(call --listen-status --stay 2000 startVpn '{"config":"{}","engine":"singbox","ownerSlot":"s1"}')"
grep -qx 'null' <<<"$out" || fail "startVpn: $out"
expect_eq "status events" "$(grep status <<<"$out")" '{"status":"connecting"}
{"status":"connected"}'

before="$(starts)"
expect_eq "starts logged after the start" "$before" "1"
set +e
err="$(call startVpn '{"config":"{}","engine":"singbox","ownerSlot":"s1\nPORT=1"}' 2>&1 >/dev/null)"
rc=$?
set -e
expect_eq "refused start exit" "$rc" "1"
grep -q '"code":"start_failed"' <<<"$err" || fail "refused start: $err"
expect_eq "starts logged by the daemon" "$(starts)" "$before"

EMPTY="$WORK/empty"
mkdir -p "$EMPTY"
set +e
err="$("$DEVTOOL" runner-call --support-dir "$EMPTY" startVpn '{"config":"{}"}' 2>&1 >/dev/null)"
rc=$?
set -e
expect_eq "start without a daemon exit" "$rc" "1"
grep -q '"code":"no_helper"' <<<"$err" || fail "start without a daemon: $err"
expect_eq "status without a daemon" "$("$DEVTOOL" runner-call --support-dir "$EMPTY" getStatus)" '"disconnected"'

if [[ -r /etc/machine-id ]] && command -v systemd-id128 >/dev/null; then
  want="$(systemd-id128 machine-id --app-specific=f1802df0bb064ce980e95999a19475f9 --uuid | tr a-z A-Z)"
  expect_eq "device fingerprint" "$(call deviceFingerprint)" "\"$want\""
fi
echo "daemon: ok"
