#!/usr/bin/env bash
# The remote browser's paste, drop, uploads, save and share against the
# devtool's WebDAV server, rclone's and nginx's.
source "$(dirname "$0")/../sync-peer/lib.sh"
source "$(dirname "$0")/servers.sh"

# fill ROOT: the same tree on every server.
fill() {
  mkdir -p "$1/tree/deep" "$1/Zeta dir"
  printf 'remote b' >"$1/b.txt"
  printf '1' >"$1/tree/one.txt"
  printf '22' >"$1/tree/deep/two.txt"
}

# check NAME BASE ROOT: the transfers over BASE (credentials u / p), whose
# files lie in ROOT.
check() {
  local name="$1" base="$2" served="$3"
  local here="$WORK/local-$name" dest="$WORK/dest-$name"
  mkdir -p "$here/folder" "$dest"
  printf 'up 1' >"$here/up file.txt"
  printf 'dropped' >"$here/d.txt"
  printf 'old' >"$dest/b.txt"
  local out
  out="$(cd "$here" && "$DEVTOOL" --keychain memory webdav-browse "$base" --user u --pass p --temp "$WORK/tmp-$name" \
    paste --clipboard-empty \
    paste --clipboard-files "$here/folder" \
    upload "$here/up file.txt" \
    upload "$here/up file.txt" \
    drop "$here/d.txt" "$here/folder" \
    note n.md hello \
    paste --clipboard-text "pasted words" \
    select tree \
    share \
    select b.txt \
    save --dest "$dest" \
    select b.txt \
    share)" || fail "$name: webdav-browse failed"
  python3 - "$name" "$out" "$served" "$dest" <<'PY' || fail "$name: unexpected transfer output"
import json, os, sys
name, text, served, dest = sys.argv[1:5]
lines = [json.loads(l) for l in text.splitlines()]
def puts(line):
    return [r["url"].rsplit("/", 1)[-1] for r in line["requests"] if r["method"] == "PUT"]
empty, folder, up1, up2, drop, note, paste, sel, share_dirs, sel2, save, sel3, share = lines
assert empty["snack"] == "fbClipboardEmpty" and empty["requests"] == [], empty
assert folder["snack"] == "wcSaveFailed" and folder["requests"] == [], folder
for up in (up1, up2):
    assert puts(up) == ["up%20file.txt"], (name, up["requests"])
    assert up["snack"] is None, up
assert open(os.path.join(served, "up file.txt")).read() == "up 1"
assert puts(drop) == ["d.txt"] and drop["snack"] is None, drop
assert "d.txt" in [e["name"] for e in drop["entries"]], "listed after the drop"
assert puts(note) == ["n.md"] and open(os.path.join(served, "n.md")).read() == "hello", note
assert paste["snack"] == "fbPasted" and len(puts(paste)) == 1, paste
assert sel["selected"] == ["tree"]
assert share_dirs["shared"] is None and share_dirs["requests"] == [], "folders only: nothing shared"
assert save["snack"] == "wcSavedN", save
assert open(os.path.join(dest, "b.txt")).read() == "remote b", "a save replaces the local file"
assert open(os.path.join(dest, "tree", "deep", "two.txt")).read() == "22"
assert sorted(os.listdir(dest)) == ["b.txt", "tree"], os.listdir(dest)
assert len(share["shared"]) == 1 and share["shared"][0].endswith("/webdav_share/b.txt"), share
assert open(share["shared"][0]).read() == "remote b"
assert [r["method"] for r in share["requests"]] == ["GET"], share["requests"]
PY
  echo "ok: $name"
}

# --- the devtool's server ---
fill "$WORK/own"
start_own_dav "$WORK/own"
check webdav-serve "$OWN_URL" "$WORK/own"

# --- rclone ---
fill "$WORK/rclone"
if start_rclone_dav "$WORK/rclone"; then
  check rclone "$RCLONE_URL" "$WORK/rclone"
else
  echo "skipped rclone: not installed"
fi

# --- nginx ---
fill "$WORK/nginx"
if start_nginx_dav "$WORK/nginx"; then
  check nginx "$NGINX_URL" "$WORK/nginx"
else
  echo "skipped nginx: nginx-light with libnginx-mod-http-dav-ext is not installed"
fi
