#!/usr/bin/env bash
# Mounts an rclone WebDAV share through gio and gvfs in a private D-Bus
# session, then lists it with gio. Skipped (exit 77) without gvfs.
source "$(dirname "$0")/../sync-peer/lib.sh"
for tool in gio dbus-run-session rclone; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
gvfsd="$(ls /usr/libexec/gvfsd /usr/lib/gvfs/gvfsd 2>/dev/null | head -1)"
dav_backend="$(ls /usr/libexec/gvfsd-dav /usr/lib/gvfs/gvfsd-dav 2>/dev/null | head -1)"
if [[ -z "$gvfsd" || -z "$dav_backend" ]]; then
  echo "skipped: gvfs-backends (gvfsd and its dav backend) are not installed"
  exit 77
fi

mkdir -p "$WORK/share/folder"
printf 'hello' >"$WORK/share/folder/note.txt"
port="$(free_port)"
rclone serve webdav "$WORK/share" --addr "127.0.0.1:$port" --user u --pass 'p w' >"$WORK/rclone.log" 2>&1 &
PIDS+=("$!")
wait_for_port "$port" || fail "rclone did not start"
printf '{"id":"x","name":"Peer","url":"http://127.0.0.1:%s/","username":"u","password":"p w"}' "$port" >"$WORK/conn.json"

export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  "$1" --no-fuse >/dev/null 2>&1 &
  gvfs=$!
  sleep 1
  result="$("$ORBVANE_DEVTOOL" --keychain memory webdav-mount --backend gio "$2")" || { echo "mount: $result"; kill $gvfs; exit 1; }
  echo "$result"
  listing="$(gio list "dav://u@127.0.0.1:$3/")"
  echo "$listing"
  gio mount -u "dav://u@127.0.0.1:$3/" || true
  kill $gvfs
  grep -qx folder <<<"$listing"
' _ "$gvfsd" "$WORK/conn.json" "$port" || fail "gio did not mount and list the share"
echo "ok: mounted and listed"
