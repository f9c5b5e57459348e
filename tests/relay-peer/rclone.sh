#!/usr/bin/env bash
# rclone copies a tree up through the relay and back down; both copies must
# check out byte for byte.
source "$(dirname "$0")/lib.sh"

src="$WORK/src"
mkdir -p "$src/nested" "$src/с пробелом"
printf 'hello\n' >"$src/a.txt"
printf 'привет\n' >"$src/nested/файл.txt"
head -c 5000000 /dev/urandom >"$src/nested/big.bin"

start_relay "$WORK/root"
export RCLONE_CONFIG="$WORK/rclone.conf"
: >"$RCLONE_CONFIG"
export RCLONE_CONFIG_DAV_TYPE=webdav RCLONE_CONFIG_DAV_URL="https://$RELAY/fs/$TOKEN/d1/" RCLONE_CONFIG_DAV_VENDOR=other
export RCLONE_CONFIG_DAV_USER="$DAV_USER" RCLONE_CONFIG_DAV_PASS="$(rclone obscure "$DAV_PASS")"
opts=(--retries 1 --low-level-retries 1 --ca-cert "$WORK/ca/ca.pem")

rclone copy "${opts[@]}" "$src" dav:up || fail "rclone copy up"
rclone check "${opts[@]}" --download "$src" dav:up || fail "rclone check after upload"
cmp "$src/nested/big.bin" "$WORK/root/up/nested/big.bin" || fail "uploaded bytes differ"
rclone copy "${opts[@]}" dav:up "$WORK/back" || fail "rclone copy down"
rclone check "${opts[@]}" --download dav:up "$WORK/back" || fail "rclone check after download"
echo ok
