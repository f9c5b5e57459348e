# Shared by the WebDAV client's peer tests: nginx with its DAV modules.
# Needs lib.sh sourced first.

# have_nginx_dav: whether nginx-light and its dav-ext module are installed.
have_nginx_dav() {
  command -v nginx >/dev/null && [[ -f /usr/lib/nginx/modules/ngx_http_dav_ext_module.so ]]
}

# start_nginx_dav SERVED [LOCATIONS]: serves the folder SERVED at "/" with
# Basic authentication (u / p) and every DAV method; LOCATIONS is more
# nginx configuration for the server block. The port lands in NGINX_PORT.
start_nginx_dav() {
  local served="$1" extra="${2:-}"
  mkdir -p "$WORK/nginx-tmp"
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
}
