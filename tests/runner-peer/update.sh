#!/usr/bin/env bash
# The self-updater against python3's http.server serving a package built by
# dpkg-deb: states up to "done", the opener gets the package once in a
# folder only this user can open, and the process ends about 2 s later.
source "$(dirname "$0")/lib.sh"

export XDG_CONFIG_HOME="$WORK/config" TMPDIR="$WORK/tmp"
mkdir -p "$WORK/pkg/DEBIAN" "$WORK/srv" "$TMPDIR"
printf 'Package: halvora-connect\nVersion: 9.9.9\nArchitecture: all\nMaintainer: t <t@example.org>\nDescription: t\n' \
  >"$WORK/pkg/DEBIAN/control"
dpkg-deb --build "$WORK/pkg" "$WORK/srv/p.deb" >/dev/null
SHA="$(sha256sum "$WORK/srv/p.deb" | cut -c1-64 | tr a-f A-F)"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$WORK/srv" >/dev/null 2>&1 &
SERVER=$!
CLEANUP+=("kill $SERVER; wait $SERVER")
for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$PORT/p.deb" && break; sleep 0.05; done

cat >"$WORK/rec-opener" <<OPENER
#!/bin/sh
stat -c '%a' "\$(dirname "\$1")" >>"$WORK/opener.log"
echo "\$#" >>"$WORK/opener.log"
cmp -s "\$1" "$WORK/srv/p.deb" && echo same >>"$WORK/opener.log"
OPENER
chmod +x "$WORK/rec-opener"

ARGS="{\"url\":\"http://127.0.0.1:$PORT/p.deb\",\"sha\":\"$SHA\"}"
start=$(date +%s%N)
out="$(ORBVANE_UPDATE_ALLOW_LOCAL_HTTP=1 ORBVANE_PACKAGE_OPENER="$WORK/rec-opener" \
  "$DEVTOOL" runner-call --stay 8000 --watch-update downloadAndInstall "$ARGS")"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
expect_eq "first line" "$(head -1 <<<"$out")" '"started"'
expect_eq "last state" "$(tail -1 <<<"$out")" '{"update":{"status":"done","pct":100}}'
grep -qx '{"update":{"status":"installing","pct":100}}' <<<"$out" || fail "no installing state: $out"
expect_eq "opener: folder mode, one argument, the served package" "$(cat "$WORK/opener.log")" '700
1
same'
(( elapsed_ms >= 1900 && elapsed_ms < 6000 )) || fail "ended after ${elapsed_ms} ms, not about 2 s after done"

out="$(ORBVANE_PACKAGE_OPENER="$WORK/rec-opener" "$DEVTOOL" runner-call downloadAndInstall "$ARGS" 2>/dev/null)"
expect_eq "plain http without the test variable" "$out" '"error"'
echo ok
