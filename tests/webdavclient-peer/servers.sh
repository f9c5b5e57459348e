# The WebDAV servers the browser is checked against, each serving ROOT
# behind Basic u / p on a free loopback port; stopped with the test.

# start_own_dav ROOT: the devtool's webdav-serve; its URL (no final "/")
# lands in OWN_URL.
start_own_dav() {
  "$DEVTOOL" --keychain memory webdav-serve --root "$1" --port 0 --user u --pass p >"$WORK/own.log" 2>&1 &
  PIDS+=("$!")
  wait_for_line "$WORK/own.log" "listening on" || fail "webdav-serve did not start"
  OWN_URL="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/own.log")"
  OWN_URL="${OWN_URL%/}"
}

# start_rclone_dav ROOT: rclone serve webdav; its URL lands in RCLONE_URL.
# Returns 77 when rclone is not installed.
start_rclone_dav() {
  command -v rclone >/dev/null || return 77
  local port
  port="$(free_port)"
  rclone serve webdav "$1" --addr "127.0.0.1:$port" --user u --pass p >"$WORK/rclone.log" 2>&1 &
  PIDS+=("$!")
  wait_for_port "$port" || fail "rclone did not start"
  RCLONE_URL="http://127.0.0.1:$port"
}

# have_nginx_dav: whether nginx-light and its dav-ext module are installed.
have_nginx_dav() {
  command -v nginx >/dev/null && [[ -f /usr/lib/nginx/modules/ngx_http_dav_ext_module.so ]]
}

# start_nginx_dav ROOT [LOCATIONS]: nginx with its DAV modules serving ROOT
# at "/" on a free loopback port behind Basic u / p; LOCATIONS is more nginx
# configuration for the server block. Its URL lands in NGINX_URL and its
# port in NGINX_PORT. Returns 77 when nginx-light with
# libnginx-mod-http-dav-ext is not installed.
start_nginx_dav() {
  local served="$1" extra="${2:-}"
  have_nginx_dav || return 77
  mkdir -p "$served" "$WORK/nginx-tmp"
  NGINX_PORT="$(free_port)"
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
  client_body_temp_path $WORK/nginx-tmp;
  proxy_temp_path $WORK/nginx-tmp;
  fastcgi_temp_path $WORK/nginx-tmp;
  uwsgi_temp_path $WORK/nginx-tmp;
  scgi_temp_path $WORK/nginx-tmp;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $served;
    auth_basic "dav";
    auth_basic_user_file $WORK/htpasswd;
    location / {
      dav_methods PUT DELETE MKCOL COPY MOVE;
      dav_ext_methods PROPFIND OPTIONS;
    }
$extra
  }
}
CONF
  if [[ $(id -u) -eq 0 ]]; then sed -i '2i user root;' "$WORK/nginx.conf"; fi
  nginx -c "$WORK/nginx.conf" 2>>"$WORK/nginx-error.log" &
  PIDS+=("$!")
  wait_for_port "$NGINX_PORT" || fail "nginx did not start: $(cat "$WORK/nginx-error.log")"
  NGINX_URL="http://127.0.0.1:$NGINX_PORT"
}
