#!/usr/bin/env bash
# The WebDAV server next to nginx's WebDAV module on the same files, both on
# 127.0.0.1 with Basic authentication and one worker: a 1 GiB GET, a 1 GiB
# PUT, 1,000 small GETs over one keep-alive connection, and a PROPFIND
# Depth 1 of a folder with 10,000 entries. Prints each figure, its ratio to
# nginx (throughput ours / nginx's; for PROPFIND, time nginx / ours), the
# GET's floor (a bare server sending the file in one sendfile(2) call) and
# the server's peak memory. Installs nginx-light and the dav-ext module itself.
#
#   bench/webdav_vs_nginx.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root_dir/build}"
devtool="$build/bin/orbvane-devtool"
client="$root_dir/bench/webdav_client.py"
[[ -x "$devtool" ]] || { echo "build first: $devtool missing" >&2; exit 1; }

if ! dpkg-query -W -f='${Status}' nginx-light libnginx-mod-http-dav-ext 2>/dev/null | grep -q "install ok installed.*install ok installed"; then
  sudo_cmd=()
  [[ "$(id -u)" -eq 0 ]] || sudo_cmd=(sudo)
  # Keep the package from starting a system-wide nginx on port 80.
  policy_added=0
  if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo_cmd[@]}" chmod +x /usr/sbin/policy-rc.d
    policy_added=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    nginx-light libnginx-mod-http-dav-ext >/dev/null
  [[ $policy_added -eq 1 ]] && "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d
fi

work="$(mktemp -d /tmp/orbvane-bench-webdav-XXXXXX)"
ours_pid=""
nginx_pid=""
floor_pid=""
cleanup() {
  [[ -n "$floor_pid" ]] && kill -TERM "$floor_pid" 2>/dev/null && wait "$floor_pid" 2>/dev/null
  [[ -n "$ours_pid" ]] && kill -TERM "$ours_pid" 2>/dev/null && wait "$ours_pid" 2>/dev/null
  [[ -n "$nginx_pid" ]] && kill -TERM "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

user=bench
pass=bench-pass
echo "preparing data in $work" >&2
for side in ours nginx; do
  mkdir -p "$work/$side/many"
  head -c 4096 /dev/urandom >"$work/$side/small.bin"
  (cd "$work/$side/many" && seq -f 'entry-%05g.txt' 1 10000 | xargs touch)
done
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
cp "$work/big.bin" "$work/ours/big.bin"
cp "$work/big.bin" "$work/nginx/big.bin"
cp "$work/big.bin" "$work/floor.bin"

# nginx with the dav and dav-ext modules, one worker.
port_nginx=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
mkdir -p "$work/nginx-tmp"
printf '%s:%s\n' "$user" "$(openssl passwd -apr1 "$pass")" >"$work/htpasswd"
cat >"$work/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;
user root;
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_max_body_size 0;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  server {
    listen 127.0.0.1:$port_nginx;
    root $work/nginx;
    location / {
      auth_basic "bench";
      auth_basic_user_file $work/htpasswd;
      dav_methods PUT DELETE MKCOL COPY MOVE;
      dav_ext_methods PROPFIND OPTIONS;
      create_full_put_path on;
    }
  }
}
CONF
nginx -c "$work/nginx.conf" &
nginx_pid=$!

"$devtool" --prefs "$work/prefs.json" --keychain memory webdav-serve --root "$work/ours" --port 0 \
  --user "$user" --pass "$pass" >"$work/ours.log" 2>&1 &
ours_pid=$!
for _ in $(seq 1 100); do grep -q "listening on" "$work/ours.log" && break; sleep 0.1; done
url_ours="$(sed -n 's/.*listening on \(http:[^ ]*\)\/ .*/\1/p' "$work/ours.log")"
url_nginx="http://127.0.0.1:$port_nginx"
# The floor: a bare server that hands the file over in one sendfile(2).
python3 "$root_dir/bench/sendfile_floor.py" "$work/floor.bin" >"$work/floor.port" &
floor_pid=$!
for _ in $(seq 1 100); do [[ -s "$work/floor.port" ]] && break; sleep 0.1; done
url_floor="http://127.0.0.1:$(cat "$work/floor.port")"
sleep 0.5

auth=(-u "$user:$pass")
seconds() { curl -s --fail "${auth[@]}" -o /dev/null -w '%{time_total}' "$@"; }
# Each measure alternates the two servers over five rounds, the one that
# goes first changing every round, and keeps the median: the loopback path
# both servers end on varies by ±10 % from one transfer to the next, which a
# single best round passes on to the ratio. Dirty pages are flushed before
# each large transfer so that neither side pays for the other's writes.
rounds=5
declare -A samples
url_of() { if [[ $1 == ours ]]; then echo "$url_ours"; else echo "$url_nginx"; fi; }
keep() { samples[$1]="${samples[$1]:-} $2"; }
for side in ours nginx; do
  python3 "$client" small "$(url_of $side)/small.bin" "$user" "$pass" 50 >/dev/null
  python3 "$client" propfind "$(url_of $side)/many/" "$user" "$pass" >/dev/null
done
for round in $(seq 1 $rounds); do
  order="ours nginx"
  (( round % 2 == 0 )) && order="nginx ours"
  for side in $order; do
    url="$(url_of $side)"
    sync
    keep "$side.get" "$(seconds "$url/big.bin")"
    sync
    keep "$side.put" "$(seconds -T "$work/big.bin" "$url/put.bin")"
    rm -f "$work/$side/put.bin"
    keep "$side.small" "$(python3 "$client" small "$url/small.bin" "$user" "$pass" 1000)"
    keep "$side.propfind" "$(python3 "$client" propfind "$url/many/" "$user" "$pass")"
  done
  sync
  keep floor.get "$(seconds "$url_floor/big.bin")"
done
declare -A result
for key in "${!samples[@]}"; do
  result[$key]=$(python3 -c "import statistics,sys; print(statistics.median(map(float, sys.argv[1:])))" ${samples[$key]})
done
peak=$(awk '/VmHWM/ {print $2}' "/proc/$ours_pid/status")

ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
mibs() { python3 -c "print(f'{1024/$1:.0f}')"; }
printf '%-28s %12s %12s %8s\n' "measure" "ours" "nginx" "ratio"
printf '%-28s %9s MiB/s %6s MiB/s %8s\n' "1 GiB GET" "$(mibs "${result[ours.get]}")" "$(mibs "${result[nginx.get]}")" \
  "$(ratio "${result[nginx.get]}" "${result[ours.get]}")"
printf '%-28s %9s MiB/s %6s MiB/s %8s\n' "1 GiB PUT" "$(mibs "${result[ours.put]}")" "$(mibs "${result[nginx.put]}")" \
  "$(ratio "${result[nginx.put]}" "${result[ours.put]}")"
printf '%-28s %10s s %10s s %8s\n' "1,000 small GETs keep-alive" "${result[ours.small]}" "${result[nginx.small]}" \
  "$(ratio "${result[nginx.small]}" "${result[ours.small]}")"
printf '%-28s %10s s %10s s %8s\n' "PROPFIND Depth 1, 10,000" "${result[ours.propfind]}" "${result[nginx.propfind]}" \
  "$(ratio "${result[nginx.propfind]}" "${result[ours.propfind]}")"
echo "ratio: nginx's time / ours (above 1 = faster than nginx)"
printf '1 GiB GET from a bare sendfile(2) server, the floor: %s MiB/s (ours %s of it, nginx %s)\n' \
  "$(mibs "${result[floor.get]}")" "$(ratio "${result[floor.get]}" "${result[ours.get]}")" \
  "$(ratio "${result[floor.get]}" "${result[nginx.get]}")"
echo "our server's peak memory: $((peak / 1024)) MiB (VmHWM)"
