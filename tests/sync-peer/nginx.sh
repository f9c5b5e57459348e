#!/usr/bin/env bash
# Every dav verb of the client against nginx's WebDAV modules (as the
# WebDAV benchmark sets them up), then a manifest pass with nginx as the
# peer.
source "$(dirname "$0")/lib.sh"
command -v nginx >/dev/null && [[ -f /usr/lib/nginx/modules/ngx_http_dav_ext_module.so ]] ||
  fail "needs nginx-light and libnginx-mod-http-dav-ext"

served="$WORK/nginx"
mkdir -p "$served" "$WORK/nginx-tmp"
port="$(free_port)"
printf 'u:%s\n' "$(openssl passwd -apr1 p)" >"$WORK/htpasswd"
cat >"$WORK/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;
worker_processes 1;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_max_body_size 0;
  client_body_temp_path $WORK/nginx-tmp;
  proxy_temp_path $WORK/nginx-tmp;
  fastcgi_temp_path $WORK/nginx-tmp;
  uwsgi_temp_path $WORK/nginx-tmp;
  scgi_temp_path $WORK/nginx-tmp;
  server {
    listen 127.0.0.1:$port;
    root $served;
    location / {
      auth_basic "sync";
      auth_basic_user_file $WORK/htpasswd;
      dav_methods PUT DELETE MKCOL COPY MOVE;
      dav_ext_methods PROPFIND OPTIONS;
      create_full_put_path on;
    }
  }
}
CONF
if [[ $(id -u) -eq 0 ]]; then sed -i '2i user root;' "$WORK/nginx.conf"; fi
nginx -c "$WORK/nginx.conf" 2>>"$WORK/nginx-error.log" &
PIDS+=("$!")
wait_for_port "$port" || fail "nginx did not start: $(cat "$WORK/nginx-error.log")"
base="http://127.0.0.1:$port"

dav() { "$DEVTOOL" --keychain memory dav "$@" --user u --pass p; }
printf 'payload' >"$WORK/up.txt"
dav mkcol "$base/dir/" >/dev/null || fail "mkcol"
dav mkcol "$base/dir/" >/dev/null || fail "mkcol of an existing folder"
dav put "$base/dir/a%20b.txt" "$WORK/up.txt" >/dev/null || fail "put"
list="$(dav list "$base/dir/")" || fail "list"
echo "$list"
python3 - "$list" <<'PY' || fail "listing"
import json, sys
entries = json.loads(sys.argv[1])
assert [e["name"] for e in entries] == ["a b.txt"], entries
assert entries[0]["size"] == 7 and entries[0]["modified"], entries
PY
dav get "$base/dir/a%20b.txt" "$WORK/down.txt" >/dev/null || fail "get"
cmp "$WORK/up.txt" "$WORK/down.txt" || fail "bytes differ"
# A file this large leaves the client over a connection of its own, in
# large blocks: it must land byte for byte.
head -c $((20 * 1024 * 1024)) /dev/urandom >"$WORK/big.bin"
dav put "$base/dir/big.bin" "$WORK/big.bin" >/dev/null || fail "put of a large file"
cmp "$WORK/big.bin" "$served/dir/big.bin" || fail "large file differs"
dav delete "$base/dir/big.bin" >/dev/null || fail "delete of the large file"
dav move "$base/dir/a%20b.txt" "$base/dir/moved.txt" >/dev/null || fail "move"
[[ -f "$served/dir/moved.txt" ]] || fail "move did not land"
dav delete "$base/dir/moved.txt" >/dev/null || fail "delete"
dav delete "$base/dir/moved.txt" >/dev/null || fail "delete of a missing file"
# nginx refuses a GET of a folder without an index page: 403.
set +e
"$DEVTOOL" --keychain memory dav index "$base/" --user u --pass p >/dev/null 2>"$WORK/err.json"
code=$?
set -e
[[ $code -eq 1 ]] || fail "index exited $code"
[[ "$(cat "$WORK/err.json")" == '{"error":"Синхронизация отклонена","status":403}' ]] || fail "$(cat "$WORK/err.json")"
set +e
"$DEVTOOL" --keychain memory dav list "$base/" --user u --pass wrong >/dev/null 2>"$WORK/err.json"
code=$?
set -e
[[ $code -eq 1 ]] || fail "wrong password exited $code"
[[ "$(cat "$WORK/err.json")" == '{"error":"Требуются логин и пароль","status":401}' ]] || fail "$(cat "$WORK/err.json")"

local_root="$WORK/local"
mkdir -p "$local_root/l" "$served/r"
printf 'local' >"$local_root/l/x.txt"
printf 'remote' >"$served/r/y.txt"
out="$("$DEVTOOL" --keychain memory fs-sync --root "$local_root" --device d1 --state "$WORK/state" \
  --peer "$base/" --user u --pass p --manifest "$WORK/m.json")" || fail "manifest pass"
echo "$out"
cmp "$local_root/l/x.txt" "$served/l/x.txt" || fail "upload"
cmp "$served/r/y.txt" "$local_root/r/y.txt" || fail "download"
echo "nginx: every dav verb and a manifest pass"
