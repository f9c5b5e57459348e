#!/usr/bin/env bash
# rclone copies a tree up to the server and back down; both copies must
# check out byte for byte. (Names beginning with "." are left out of the
# data: the server does not list hidden names.)
source "$(dirname "$0")/lib.sh"

src="$WORK/src"
mkdir -p "$src/nested/deeper" "$src/пустая" "$src/with space"
printf 'hello\n' >"$src/a.txt"
printf 'привет\n' >"$src/nested/файл.txt"
head -c 5000000 /dev/urandom >"$src/nested/deeper/big.bin"
printf '%s' '{"k": [1, 2]}' >"$src/with space/x & y.json"
: >"$src/empty.dat"
for i in $(seq 1 40); do printf '%s\n' "$i" >"$src/nested/n$i.txt"; done

start_server "$WORK/root"
export RCLONE_CONFIG="$WORK/rclone.conf"
: >"$RCLONE_CONFIG"
export RCLONE_CONFIG_DAV_TYPE=webdav RCLONE_CONFIG_DAV_URL="$DAV_URL" RCLONE_CONFIG_DAV_VENDOR=other
export RCLONE_CONFIG_DAV_USER="$DAV_USER" RCLONE_CONFIG_DAV_PASS="$(rclone obscure "$DAV_PASS")"
opts=(--retries 1 --low-level-retries 1 --create-empty-src-dirs)

rclone copy "${opts[@]}" "$src" dav:up || fail "rclone copy up"
rclone check --download "$src" dav:up || fail "rclone check after upload"
cmp "$src/nested/deeper/big.bin" "$WORK/root/up/nested/deeper/big.bin" || fail "uploaded bytes differ"
[[ -d "$WORK/root/up/пустая" ]] || fail "empty folder not created"

back="$WORK/back"
rclone copy "${opts[@]}" dav:up "$back" || fail "rclone copy down"
rclone check --download dav:up "$back" || fail "rclone check after download"
diff -r "$src" "$back" || fail "round trip differs"
# Into a folder whose parents do not exist yet: rclone makes the parents
# only after a 409 to MKCOL, and with any other answer keeps retrying.
started=$(date +%s%N)
timeout 60 rclone copy "$src/nested" dav:newdest/one/two || fail "rclone copy into a new nested folder"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
((elapsed_ms < 5000)) || fail "rclone copy into a new nested folder took ${elapsed_ms} ms"
rclone check --download "$src/nested" dav:newdest/one/two || fail "rclone check of the new nested folder"
echo "rclone: copy and check both ways, copy into a new nested folder in ${elapsed_ms} ms"
