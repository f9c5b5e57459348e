#!/usr/bin/env bash
# The app's connect through the runner's channel to a running orbvane-helper
# (the stand-in engine as sing-box): the daemon runs exactly the engine
# configuration the controller built, and the tunnel comes up.
source "$(dirname "$0")/lib.sh"
HELPER="${ORBVANE_HELPER:?ORBVANE_HELPER must name the orbvane-helper program}"
ENGINE="${ORBVANE_STANDIN_ENGINE:?ORBVANE_STANDIN_ENGINE must name the stand-in engine}"

T="$WORK/support"
mkdir -p "$T/bin"
cp "$ENGINE" "$T/bin/sing-box"
"$HELPER" --support-dir "$T" >"$WORK/helper.log" 2>&1 & PIDS+=($!)
for _ in $(seq 1 100); do [[ -S "$T/helper.sock" ]] && break; sleep 0.05; done
[[ -S "$T/helper.sock" ]] || fail "the daemon did not listen: $(cat "$WORK/helper.log")"

P="$WORK/prefs.json"
id="$("$DEVTOOL" --prefs "$P" --keychain memory servers add 'vless://11111111-2222-3333-4444-555555555555@127.0.0.1:8443#home' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')"
python3 - "$P" "$id" <<'PY'
import json, sys
path, server = sys.argv[1], sys.argv[2]
prefs = json.load(open(path))
prefs["pref.orbvane.routing.default_server.v1"] = server
json.dump(prefs, open(path, "w"))
PY

vpn() { "$DEVTOOL" --prefs "$P" --keychain memory vpn --support-dir "$T" "$@"; }
# The printed state is the one the status channel delivered.
expect_eq "connect" "$(vpn --record "$WORK/rec.json" connect)" connected
python3 - "$WORK/rec.json" "$T" <<'PY' || fail "the recorded start differs from what the daemon runs"
import json, sys
record, support = json.load(open(sys.argv[1])), sys.argv[2]
config = record["config"].replace("__GEOIP_RU_SRS__", support + "/bin/geoip-ru.srs")
config = config.replace("__GEOSITE_ADS_SRS__", support + "/bin/geosite-ads.srs")
assert config == open(support + "/run/singbox-config.json").read(), "configuration"
assert record["engine"] == "singbox" and record["splitMode"] == "none", record
PY
expect_eq "disconnect" "$(vpn disconnect)" disconnected

# A runner reporting a tunnel of another account slot: a user's connect is
# refused with the owner conflict.
cat >"$WORK/other-owner.json" <<'JSON'
{"prepare": {"value": true}, "startVpn": {"value": null}, "getStatus": {"value": "connected"},
 "getBootVpn": {"value": "1\nother-slot"}, "appLog": {"value": null}}
JSON
set +e
err="$("$DEVTOOL" --prefs "$P" --keychain memory vpn --fake-runner "$WORK/other-owner.json" connect 2>&1 >/dev/null)"
rc=$?
set -e
expect_eq "owner conflict exit" "$rc" 1
expect_eq "owner conflict text" "$err" "VPN is already connected under another account"
