#!/usr/bin/env bash
# The remote browser's listing, navigation, selection and downloads against
# the devtool's WebDAV server, rclone's and nginx's.
source "$(dirname "$0")/../sync-peer/lib.sh"
source "$(dirname "$0")/nginx_dav.sh"

# fill ROOT: the same tree on every server.
fill() {
  mkdir -p "$1/Zeta dir" "$1/alpha" "$1/.hidden-dir"
  printf 'x%.0s' $(seq 1 1536) >"$1/b.txt"
  printf 'pic' >"$1/Photo.JPG"
  printf 'hidden' >"$1/.secret"
  printf 'inner' >"$1/alpha/inner.pdf"
}

# check NAME BASE: the browser over BASE (credentials u / p).
check() {
  local name="$1" base="$2"
  local out
  out="$("$DEVTOOL" --keychain memory webdav-browse "$base" --user u --pass p --temp "$WORK/tmp-$name" \
    list open alpha up long b.txt list band 0 300 400 144 key Delete key Backspace download b.txt)" ||
    fail "$name: webdav-browse failed"
  python3 - "$name" "$out" <<'PY' || fail "$name: unexpected browser output"
import json, sys
name, text = sys.argv[1], sys.argv[2]
lines = [json.loads(l) for l in text.splitlines()]
first = lines[0]
names = [e["name"] for e in first["entries"]]
assert names == ["alpha", "Zeta dir", "b.txt", "Photo.JPG"], (name, names)
assert first["stack"][0].endswith("/"), first["stack"]
assert first["entries"][2]["subtitle"] == "1.5 KB", first["entries"]
assert all(e["href"].endswith("/") == e["dir"] for e in first["entries"])
assert [e["name"] for e in lines[1]["entries"]] == ["inner.pdf"], lines[1]
assert len(lines[1]["stack"]) == 2 and lines[2]["stack"] == first["stack"]
assert lines[3]["selected"] == ["b.txt"] and lines[3]["selecting"]
assert lines[4]["selected"] == ["b.txt"], "a refresh keeps the selection"
# Rows are 48 high from 0: a band up to y 144 touches row 2 only at its edge.
assert lines[5]["selected"] == ["Photo.JPG"], lines[5]
assert lines[6]["handled"] is True and lines[6]["selected"] == ["Photo.JPG"], "asked, answered no"
assert lines[7]["handled"] is False
path = lines[8]["opened"]["path"]
assert "/webdav_dl/b.txt" in path and open(path).read() == "x" * 1536, path
PY
  local wrong
  wrong="$("$DEVTOOL" --keychain memory webdav-browse "$base" --user u --pass wrong list)" || true
  python3 - "$wrong" <<'PY' || fail "$name: a wrong password must show an error"
import json, sys
line = json.loads(sys.argv[1].splitlines()[-1])
assert line["error"] and line["entries"] == [], line
PY
  echo "ok: $name"
}

# --- the devtool's server ---
fill "$WORK/own"
"$DEVTOOL" --keychain memory webdav-serve --root "$WORK/own" --port 0 --user u --pass p >"$WORK/own.log" 2>&1 &
PIDS+=("$!")
wait_for_line "$WORK/own.log" "listening on" || fail "webdav-serve did not start"
own="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/own.log")"
check webdav-serve "${own%/}"

# --- rclone ---
if command -v rclone >/dev/null; then
  fill "$WORK/rclone"
  port="$(free_port)"
  rclone serve webdav "$WORK/rclone" --addr "127.0.0.1:$port" --user u --pass p >"$WORK/rclone.log" 2>&1 &
  PIDS+=("$!")
  wait_for_port "$port" || fail "rclone did not start"
  check rclone "http://127.0.0.1:$port"
else
  echo "skipped rclone: not installed"
fi

# --- nginx ---
if have_nginx_dav; then
  served="$WORK/nginx"
  fill "$served"
  start_nginx_dav "$served"
  check nginx "http://127.0.0.1:$NGINX_PORT"
else
  echo "skipped nginx: nginx-light with libnginx-mod-http-dav-ext is not installed"
fi
