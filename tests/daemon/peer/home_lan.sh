#!/usr/bin/env bash
# The helper daemon's home-LAN detection against the kernel's own network
# stack, in two network namespaces this script makes (never the host's
# interfaces): the daemon's side has a veth end at 192.168.1.5/24 and a TUN
# "utun9" at 172.19.0.1/30; the other side is the home server at
# 192.168.1.10, where a python3 listener plays its SSH port.
#   with the listener:    the home rule is switched to "direct", no route
#   without the listener: the rule stays, and 192.168.1.0/25 and
#                         192.168.1.128/25 go into utun9 until STOP
# Needs root; exits 77 (skipped) without it.
# Environment: ORBVANE_BIN (build/bin), ORBVANE_SOURCE (the source tree).
set -euo pipefail

if [[ $(id -u) -ne 0 ]] || ! ip netns add "orbvane-probe-$$" 2>/dev/null; then
    echo "SKIP: network namespaces need root"
    exit 77
fi
ip netns del "orbvane-probe-$$"

bin="${ORBVANE_BIN:?}"
source_dir="${ORBVANE_SOURCE:?}"
ctl=("$source_dir/scripts/helperctl.py")
daemon_ns="orbvane-hl-d-$$"
server_ns="orbvane-hl-s-$$"
work="$(mktemp -d)"
daemon_pid=""
listener_pid=""
hold_pid=""

cleanup() {
    for pid in "$hold_pid" "$listener_pid" "$daemon_pid"; do
        [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    ip netns del "$daemon_ns" 2>/dev/null || true
    ip netns del "$server_ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- daemon log"
    "${ctl[@]}" --socket "$work/support/helper.sock" GETLOGS || true
    exit 1
}

# The two namespaces and the link between them, made inside them.
ip netns add "$daemon_ns"
ip netns add "$server_ns"
ip -n "$daemon_ns" link add vd type veth peer name vs netns "$server_ns"
ip -n "$daemon_ns" addr add 192.168.1.5/24 dev vd
ip -n "$server_ns" addr add 192.168.1.10/24 dev vs
for ns in "$daemon_ns" "$server_ns"; do
    ip -n "$ns" link set lo up
done
ip -n "$daemon_ns" link set vd up
ip -n "$server_ns" link set vs up
ip -n "$daemon_ns" tuntap add dev utun9 mode tun
ip -n "$daemon_ns" addr add 172.19.0.1/30 dev utun9
ip -n "$daemon_ns" link set utun9 up

# The daemon's folder with the stand-in engine as sing-box, and the app
# user's preferences naming the home server's probe (port 22 by default).
mkdir -p "$work/support/bin"
chmod 700 "$work/support"
install -m 0755 "$bin/test-engines/standin_engine" "$work/support/bin/sing-box"
app_user=65534
cat >"$work/prefs.json" <<'JSON'
{"pref.orbvane.selfserver.lan_probes.v1":["homework=10.9.9.9","home=192.168.1.10"]}
JSON
chown "$app_user" "$work/prefs.json"
cat >"$work/c.json" <<'JSON'
{"route":{"rules":[{"action":"hijack-dns","port":53},{"ip_cidr":["192.168.1.0/24"],"outbound":"srv-home"},{"ip_cidr":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","169.254.0.0/16"],"outbound":"direct"}],"final":"proxy"}}
JSON

ip netns exec "$daemon_ns" "$bin/orbvane-helper" --support-dir "$work/support" --allowed-uid "$app_user" \
    --console-prefs "$work/prefs.json" >"$work/daemon.out" 2>&1 &
daemon_pid=$!
for _ in $(seq 50); do
    [[ -S "$work/support/helper.sock" ]] && break
    sleep 0.1
done
[[ -S "$work/support/helper.sock" ]] || fail "the daemon did not listen"
ctl+=(--socket "$work/support/helper.sock")

start_held() {
    "${ctl[@]}" START OWNER=peer-test ENGINE=singbox --config "$work/c.json" --hold >"$work/hold.out" 2>&1 &
    hold_pid=$!
    for _ in $(seq 100); do
        grep -q '^OK' "$work/hold.out" && return 0
        sleep 0.1
    done
    fail "START got no OK: $(cat "$work/hold.out")"
}

stop_held() {
    "${ctl[@]}" STOP >/dev/null
    kill "$hold_pid" 2>/dev/null || true
    wait "$hold_pid" 2>/dev/null || true
    hold_pid=""
}

# --- the home server answers on the physical network
ip netns exec "$server_ns" python3 -c '
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("192.168.1.10", 22))
s.listen(8)
while True:
    s.accept()[0].close()
' &
listener_pid=$!
for _ in $(seq 50); do
    ip netns exec "$server_ns" ss -ltn | grep -q '192.168.1.10:22' && break
    sleep 0.1
done

start_held
logs="$("${ctl[@]}" GETLOGS)"
grep -qF "[route] home LAN probe 192.168.1.10: home server is reachable on physical interface" <<<"$logs" ||
    fail "no local answer logged"
[[ "$(jq -c '.route.rules[1].outbound' "$work/support/run/singbox-config.json")" == '"direct"' ]] ||
    fail "the home rule was not switched to direct"
[[ -z "$(ip -n "$daemon_ns" route show dev utun9 | grep -v 172.19.0.0/30 || true)" ]] ||
    fail "a route into utun9 while at home"
stop_held

# --- nobody answers: the overlapping halves go into the TUN interface
kill "$listener_pid"
wait "$listener_pid" 2>/dev/null || true
listener_pid=""
"${ctl[@]}" CLEARLOGS >/dev/null || true
start_held
logs="$("${ctl[@]}" GETLOGS)"
grep -qF "[route] home LAN probe 192.168.1.10: probe TCP endpoint did not answer on physical interface" <<<"$logs" ||
    fail "no failed probe logged"
grep -qF "[route] overlapping home LAN routed through utun9: 192.168.1.0/25, 192.168.1.128/25" <<<"$logs" ||
    fail "the routes were not logged"
[[ "$(jq -c '.route.rules[1].outbound' "$work/support/run/singbox-config.json")" == '"srv-home"' ]] ||
    fail "the home rule changed"
routes="$(ip -n "$daemon_ns" route show dev utun9)"
grep -q '^192.168.1.0/25' <<<"$routes" || fail "no 192.168.1.0/25 via utun9: $routes"
grep -q '^192.168.1.128/25' <<<"$routes" || fail "no 192.168.1.128/25 via utun9: $routes"
# The kernel now sends the home server's address into the tunnel.
ip netns exec "$daemon_ns" ip -4 route get 192.168.1.10 | grep -q 'dev utun9' || fail "192.168.1.10 does not go to utun9"
stop_held
routes="$(ip -n "$daemon_ns" route show dev utun9)"
grep -q '^192.168.1.' <<<"$routes" && fail "routes left after STOP: $routes"
echo "PASS"
