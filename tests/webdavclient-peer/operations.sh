#!/usr/bin/env bash
# The remote browser's move, delete, new folder and size against the
# devtool's WebDAV server, rclone's and nginx's DAV module, and the view-only
# text from a read-only nginx location. Exits 77 (skipped) when neither
# third-party server is installed.
source "$(dirname "$0")/../sync-peer/lib.sh"
source "$(dirname "$0")/servers.sh"

have_rclone=0
have_nginx=0
command -v rclone >/dev/null && have_rclone=1
have_nginx_dav && have_nginx=1

# fill ROOT: the same tree on every server.
fill() {
  mkdir -p "$1/sub/inner" "$1/empty" "$1/tree/deep"
  printf 'aaaa' >"$1/a.txt"
  printf 'bbbbbb' >"$1/b.txt"
  printf 'gone' >"$1/gone.txt"
  printf 'other' >"$1/sub/a.txt"
  head -c 10 /dev/zero >"$1/tree/x.bin"
  head -c 2000 /dev/zero >"$1/tree/deep/y.bin"
}

browse() { "$DEVTOOL" --keychain memory webdav-browse "$@"; }

# check NAME BASE ROOT: every operation over BASE (credentials u / p),
# serving the folder ROOT.
check() {
  local name="$1" base="$2" root="$3"
  local out
  out="$(browse "$base/" --user u --pass p --pick-log \
    move a.txt /sub/ move sub /sub/inner/ move b.txt / mkdir "a b" mkdir .. mkdir a.txt \
    size empty size tree delete gone.txt gone.txt move b.txt /sub/)" || fail "$name: webdav-browse failed"
  python3 - "$name" "$out" <<'PY' || fail "$name: unexpected output"
import json, sys
name, text = sys.argv[1], sys.argv[2]
rows = [json.loads(l) for l in text.splitlines()]
pickers = [r["picker"] for r in rows if "picker" in r]
lines = [r for r in rows if "action" in r]
methods = lambda line: [r["method"] for r in line["requests"]]
assert [l["action"] for l in lines] == ["move", "move", "move", "mkdir", "mkdir", "mkdir", "size", "size",
                                        "delete", "move"], lines
assert all(l["shared"] is None for l in lines)
exists, itself, same, spaced, dots, taken, empty, tree, gone, moved = lines
assert exists["snack"] == "fbMoveExists", (name, exists)
assert methods(exists).count("MOVE") == 1, exists["requests"]
move = [r for r in exists["requests"] if r["method"] == "MOVE"][0]
assert move["url"].endswith("/a.txt"), move
assert "a.txt" in [e["name"] for e in exists["entries"]]
# The picker starts at the root, lists folders only, "…" below the root.
assert pickers[0]["rows"] == ["empty", "sub", "tree"] and pickers[0]["up"] is None, pickers[0]
assert pickers[1]["shown"].endswith("/sub/") and pickers[1]["up"] == "…", pickers[1]
assert pickers[1]["rows"] == ["inner"], pickers[1]
assert itself["snack"] == "fbMoveIntoItself" and "MOVE" not in methods(itself), itself
assert same["snack"] is None and "MOVE" not in methods(same), same
assert spaced["snack"] is None, spaced
mkcols = [r["url"] for r in spaced["requests"] if r["method"] == "MKCOL"]
assert len(mkcols) == 1 and mkcols[0].endswith("/a%20b/"), mkcols
assert "a b" in [e["name"] for e in spaced["entries"] if e["dir"]], spaced["entries"]
assert dots["requests"] == [] and dots["snack"] is None, dots
assert taken["snack"] == "fbOpFailed", taken
assert empty["size"] == "0 B" and empty["items"] == 0, empty
assert tree["size"] == "2.0 KB" and tree["items"] == 2, tree
assert methods(gone).count("DELETE") == 2 and gone["snack"] is None, gone
assert "gone.txt" not in [e["name"] for e in gone["entries"]]
assert moved["snack"] == "fbMoved", moved
PY
  [[ -f "$root/sub/b.txt" && "$(cat "$root/sub/a.txt")" == other ]] || fail "$name: the tree is not as moved"
  echo "ok: $name"
}

# --- the devtool's server ---
fill "$WORK/own"
"$DEVTOOL" --keychain memory webdav-serve --root "$WORK/own" --port 0 --user u --pass p >"$WORK/own.log" 2>&1 &
PIDS+=("$!")
wait_for_line "$WORK/own.log" "listening on" || fail "webdav-serve did not start"
own="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/own.log")"
check webdav-serve "${own%/}" "$WORK/own"

# --- rclone ---
if ((have_rclone)); then
  fill "$WORK/rclone"
  port="$(free_port)"
  rclone serve webdav "$WORK/rclone" --addr "127.0.0.1:$port" --user u --pass p >"$WORK/rclone.log" 2>&1 &
  PIDS+=("$!")
  wait_for_port "$port" || fail "rclone did not start"
  check rclone "http://127.0.0.1:$port" "$WORK/rclone"
else
  echo "skipped rclone: not installed"
fi

# --- nginx, with a read-only location ---
if ((have_nginx)); then
  served="$WORK/nginx"
  fill "$served"
  fill "$WORK/nginx-ro/ro"
  start_nginx_dav "$served" "
    location /ro/ {
      root $WORK/nginx-ro;
      dav_methods PUT DELETE MKCOL COPY MOVE;
      dav_ext_methods PROPFIND OPTIONS;
      limit_except GET PROPFIND OPTIONS { deny all; }
    }"
  port="$NGINX_PORT"
  # The read-only location first: the full check moves b.txt out of the root.
  ro="$(browse "http://127.0.0.1:$port/ro/" --user u --pass p \
    delete b.txt mkdir fresh move b.txt /sub/ size tree)" || fail "nginx read-only: webdav-browse failed"
  python3 - "$ro" <<'PY' || fail "nginx read-only: a refused write must show the view-only text"
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines()]
assert [l["snack"] for l in lines[:3]] == ["fsReadOnlyTitle"] * 3, lines
assert lines[3]["size"] == "2.0 KB" and lines[3]["snack"] is None, lines[3]
PY
  [[ -f "$WORK/nginx-ro/ro/b.txt" && ! -e "$WORK/nginx-ro/ro/fresh" ]] || fail "nginx read-only: the tree changed"
  echo "ok: nginx read-only location"
  check nginx "http://127.0.0.1:$port" "$served"
else
  echo "skipped nginx: nginx-light with libnginx-mod-http-dav-ext is not installed"
fi

if ((!have_rclone && !have_nginx)); then
  echo "skipped: neither rclone nor nginx is installed"
  exit 77
fi
