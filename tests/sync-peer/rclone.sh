#!/usr/bin/env bash
# Manifest sync against rclone's WebDAV server (no index, no content
# hashes): files go both ways, then deletions on either side are carried
# over, with the manifest file kept between passes.
source "$(dirname "$0")/lib.sh"

local_root="$WORK/local" remote_root="$WORK/remote" manifest="$WORK/m.json"
mkdir -p "$local_root/mine" "$remote_root/theirs/deep"
printf 'from local' >"$local_root/mine/a.txt"
printf 'from rclone' >"$remote_root/theirs/deep/b.txt"
printf 'hidden' >"$local_root/.hidden"

port="$(free_port)"
rclone serve webdav "$remote_root" --addr "127.0.0.1:$port" --user u --pass p >"$WORK/rclone.log" 2>&1 &
PIDS+=("$!")
wait_for_port "$port" || fail "rclone did not start"

sync_once() {
  "$DEVTOOL" --keychain memory fs-sync --root "$local_root" --device d1 --state "$WORK/state" \
    --peer "http://127.0.0.1:$port/" --user u --pass p --manifest "$manifest"
}
out="$(sync_once)" || fail "first pass"
echo "$out"
[[ "$(json_field "$out" ok)" == True ]] || fail "not ok: $out"
[[ "$(json_field "$out" uploaded)" == 1 && "$(json_field "$out" downloaded)" == 1 ]] || fail "counts: $out"
cmp "$local_root/mine/a.txt" "$remote_root/mine/a.txt" || fail "upload"
cmp "$remote_root/theirs/deep/b.txt" "$local_root/theirs/deep/b.txt" || fail "download"
[[ ! -e "$remote_root/.hidden" ]] || fail "hidden name synced"
[[ "$(cat "$manifest")" == '["mine/a.txt","theirs/deep/b.txt"]' ]] || fail "manifest: $(cat "$manifest")"

out="$(sync_once)" || fail "quiet pass"
[[ "$(json_field "$out" uploaded)" == 0 && "$(json_field "$out" downloaded)" == 0 ]] || fail "second pass: $out"

# rclone caches its folder listings: the peer's deletion goes through it.
"$DEVTOOL" --keychain memory dav delete "http://127.0.0.1:$port/theirs/deep/b.txt" --user u --pass p \
  >/dev/null || fail "dav delete"
rm "$local_root/mine/a.txt"
out="$(sync_once)" || fail "deletion pass"
echo "$out"
[[ "$(json_field "$out" deleted)" == 2 ]] || fail "deleted: $out"
[[ ! -e "$remote_root/mine/a.txt" ]] || fail "remote file kept"
[[ ! -e "$local_root/theirs/deep/b.txt" ]] || fail "local file kept"
ls "$local_root/Корзина/theirs/deep/" | grep -q '^b~' || fail "local deletion not in the trash"
[[ "$(cat "$manifest")" == '[]' ]] || fail "manifest after deletions: $(cat "$manifest")"
# A file this large leaves the client over a connection of its own, in
# large blocks: it must land byte for byte.
head -c $((20 * 1024 * 1024)) /dev/urandom >"$WORK/big.bin"
"$DEVTOOL" --keychain memory dav put "http://127.0.0.1:$port/big.bin" "$WORK/big.bin" --user u --pass p \
  >/dev/null || fail "put of a large file"
cmp "$WORK/big.bin" "$remote_root/big.bin" || fail "large file differs"
echo "rclone: manifest sync both ways with deletions, a large upload"
