#!/usr/bin/env bash
# "prepare" installs the daemon under an install root with a recording
# systemctl; what it wrote is then read by the real readers: the unit by
# systemd-analyze verify, the property list by python3's plistlib.
source "$(dirname "$0")/lib.sh"
needs_root

SOURCE="$WORK/helper bundle"
mkdir -p "$SOURCE" "$WORK/shims" "$WORK/tmp"
cp "$HELPER" "$SOURCE/orbvane-helper"
cp "$ENGINE" "$SOURCE/sing-box"
cp "$ENGINE" "$SOURCE/xray"
for data in geosite.dat geoip.dat geoip-ru.srs geosite-ads.srs; do echo "$data" > "$SOURCE/$data"; done
cat > "$WORK/shims/systemctl" <<'SH'
#!/bin/sh
printf '%s\n' "$*" >> "$SYSTEMCTL_LOG"
SH
chmod +x "$WORK/shims/systemctl"

# prepare ROOT: runs "prepare" under ROOT; prints its answer.
prepare() {
  PATH="$WORK/shims:$PATH" SYSTEMCTL_LOG="$WORK/systemctl.log" TMPDIR="$WORK/tmp" \
    ORBVANE_INSTALL_ROOT="$1" ORBVANE_HELPER_SOURCE="$SOURCE" "$DEVTOOL" runner-call prepare
}

check_property_list() {
  python3 - "$1" "$2" <<'PY'
import plistlib, sys
path, support = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    p = plistlib.load(f)
assert p["Label"] == "ru.halvoraconnect.helper", p
assert p["ProgramArguments"] == [support + "/bin/orbvane-helper"], p
assert p["RunAtLoad"] is True and p["KeepAlive"] is True, p
assert p["StandardErrorPath"] == support + "/run/daemon.err.log", p
assert p["StandardOutPath"] == support + "/run/daemon.out.log", p
PY
}

# A space and a dollar sign in the root: both are fine in a unit.
ROOT="$WORK/install root \$HOME"
SUPPORT="$ROOT/Library/Application Support/HalvoraConnect"
UNIT="$ROOT/etc/systemd/system/ru.halvoraconnect.helper.service"
started=$(date +%s%N)
answer="$(prepare "$ROOT")"
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
# No daemon comes up (systemctl only records): false after the 50 polls.
expect_eq "prepare" "$answer" "false"
(( elapsed_ms >= 4500 )) || fail "prepare answered after ${elapsed_ms} ms, before the polls ran out"

expect_eq "daemon owner and mode" "$(stat -c '%a %U %G' "$SUPPORT/bin/orbvane-helper")" "755 root root"
cmp -s "$HELPER" "$SUPPORT/bin/orbvane-helper" || fail "the installed daemon differs from its source"
expect_eq "allowed-uid" "$(cat "$SUPPORT/allowed-uid")" "0"
expect_eq "allowed-uid owner and mode" "$(stat -c '%a %U' "$SUPPORT/allowed-uid")" "644 root"
expect_eq "systemctl calls" "$(cat "$WORK/systemctl.log")" \
  "daemon-reload
enable ru.halvoraconnect.helper.service
restart ru.halvoraconnect.helper.service"
systemd-analyze verify "$UNIT" || fail "systemd-analyze does not accept the unit"
check_property_list "$ROOT/Library/LaunchDaemons/ru.halvoraconnect.helper.plist" "$SUPPORT"
[[ -z "$(ls -A "$WORK/tmp")" ]] || fail "left in the temporary folder: $(ls -A "$WORK/tmp")"

# Characters that are markup in XML still read back as written.
ROOT2="$WORK/x&y <\"q\">"
prepare "$ROOT2" >/dev/null
check_property_list "$ROOT2/Library/LaunchDaemons/ru.halvoraconnect.helper.plist" \
  "$ROOT2/Library/Application Support/HalvoraConnect"
echo "installer: ok"
