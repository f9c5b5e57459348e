#!/usr/bin/env bash
# The own servers against the kernel's nftables and IP forwarding, in two
# network namespaces this script makes (never the host's): the daemon's
# side has a veth end at 10.200.0.2/24 whose peer 10.200.0.1 (in the other
# namespace) is its default route. The stand-in engine plays Xray and
# sing-box; python3 holds a busy TCP and a busy UDP port.
#   WGSTART (ALLOWLAN=0): the table "ip orbvane_wg" holds the masquerade out
#                         of the veth and the drop towards the home network,
#                         and forwarding is 1
#   WGSTOP:               the table is gone, forwarding is back to 0
#   ALLOWLAN=1:           the masquerade alone
#   busy ports:           "port_busy" for both servers
#   WGNET "10.0.0.0/+24": "start_failed", no engine, no table
#   WGNET with host bits: the table names the network itself
# Needs root and nft; exits 77 (skipped) without them.
# Environment: ORBVANE_BIN (build/bin), ORBVANE_SOURCE (the source tree).
set -euo pipefail

if [[ $(id -u) -ne 0 ]] || ! command -v nft >/dev/null || ! ip netns add "orbvane-nat-probe-$$" 2>/dev/null; then
    echo "SKIP: needs root, nft and network namespaces"
    exit 77
fi
ip netns del "orbvane-nat-probe-$$"

bin="${ORBVANE_BIN:?}"
source_dir="${ORBVANE_SOURCE:?}"
ctl=("$source_dir/scripts/helperctl.py")
daemon_ns="orbvane-nat-d-$$"
router_ns="orbvane-nat-r-$$"
work="$(mktemp -d)"
daemon_pid=""
holder_pid=""

cleanup() {
    # "ip netns exec" may run its command as a child of its own: end every
    # process in the two namespaces (all of them this script's) by pid.
    local pids
    pids="$(ip netns pids "$daemon_ns" 2>/dev/null; ip netns pids "$router_ns" 2>/dev/null)" || true
    for pid in $pids "$holder_pid" "$daemon_pid"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "$holder_pid" "$daemon_pid"; do
        [[ -n "$pid" ]] && { wait "$pid" 2>/dev/null || true; }
    done
    ip netns del "$daemon_ns" 2>/dev/null || true
    ip netns del "$router_ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- daemon log"
    "${ctl[@]}" GETLOGS || true
    exit 1
}

in_ns() {
    ip netns exec "$daemon_ns" "$@"
}

ip netns add "$daemon_ns"
ip netns add "$router_ns"
ip -n "$daemon_ns" link add wgout type veth peer name wgin netns "$router_ns"
ip -n "$daemon_ns" addr add 10.200.0.2/24 dev wgout
ip -n "$router_ns" addr add 10.200.0.1/24 dev wgin
for ns in "$daemon_ns" "$router_ns"; do
    ip -n "$ns" link set lo up
done
ip -n "$daemon_ns" link set wgout up
ip -n "$router_ns" link set wgin up
ip -n "$daemon_ns" route add default via 10.200.0.1
in_ns sysctl -qw net.ipv4.ip_forward=0

mkdir -p "$work/support/bin"
chmod 700 "$work/support"
install -m 0755 "$bin/test-engines/standin_engine" "$work/support/bin/sing-box"
install -m 0755 "$bin/test-engines/standin_engine" "$work/support/bin/xray"

in_ns "$bin/orbvane-helper" --support-dir "$work/support" >"$work/daemon.out" 2>&1 &
daemon_pid=$!
for _ in $(seq 50); do
    [[ -S "$work/support/helper.sock" ]] && break
    sleep 0.1
done
[[ -S "$work/support/helper.sock" ]] || fail "the daemon did not listen: $(cat "$work/daemon.out")"
ctl=(ip netns exec "$daemon_ns" "${ctl[@]}" --socket "$work/support/helper.sock")

request() {
    "${ctl[@]}" "$@" || true
}

# --- busy ports, held by another program
in_ns python3 -c '
import socket, time
t = socket.socket()
t.bind(("127.0.0.1", 18443))
t.listen(4)
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.bind(("127.0.0.1", 51820))
print("held", flush=True)
time.sleep(3600)
' >"$work/holder.out" 2>&1 &
holder_pid=$!
for _ in $(seq 50); do
    grep -q held "$work/holder.out" && break
    sleep 0.1
done
printf '{}' >"$work/empty.json"
[[ "$(request SRVSTART PORT=18443 --config "$work/empty.json")" == $'ERR\nport_busy' ]] ||
    fail "SRVSTART on a busy TCP port"
[[ "$(request WGSTART PORT=51820 LAN= WGNET=10.66.0.0/24 ALLOWLAN=1 --config "$work/empty.json")" == $'ERR\nport_busy' ]] ||
    fail "WGSTART on a busy UDP port"
in_ns nft list table ip orbvane_wg >/dev/null 2>&1 && fail "a table after a refused start"
[[ "$(in_ns sysctl -n net.ipv4.ip_forward)" == 0 ]] || fail "forwarding turned on by a refused start"

# --- network texts nft would not read: refused, nothing runs
printf '{"standin":"STANDIN_LISTEN_UDP=51821"}' >"$work/wg.json"
rm -f "$work/support/run/standin-engine.pid"
for wgnet in "10.0.0.0/+24" "10.0.0.0/24x"; do
    [[ "$(request WGSTART PORT=51821 LAN= "WGNET=$wgnet" ALLOWLAN=0 --config "$work/wg.json")" == $'ERR\nstart_failed' ]] ||
        fail "WGSTART with WGNET \"$wgnet\""
done
[[ "$(request WGSTATUS)" == $'OK\nstopped' ]] || fail "WGSTATUS after the refused starts"
[[ -e "$work/support/run/standin-engine.pid" ]] && fail "an engine ran for a refused start"
in_ns nft list table ip orbvane_wg >/dev/null 2>&1 && fail "a table after a refused network"

# --- host bits in WGNET: the rules name the network
[[ "$(request WGSTART PORT=51821 LAN=192.168.1.77/24 WGNET=10.66.0.9/24 ALLOWLAN=0 --config "$work/wg.json")" == $'OK' ]] ||
    fail "WGSTART with host bits"
table="$(in_ns nft list table ip orbvane_wg)" || fail "no table after WGSTART with host bits"
grep -qF 'ip saddr 10.66.0.0/24 ip daddr 192.168.1.0/24 drop' <<<"$table" || fail "not the canonical networks: $table"
[[ "$(request WGSTOP)" == $'OK' ]] || fail "WGSTOP after host bits"

# --- the home network blocked
[[ "$(request WGSTART PORT=51821 LAN=192.168.1.0/24 WGNET=10.66.0.0/24 ALLOWLAN=0 --config "$work/wg.json")" == $'OK' ]] ||
    fail "WGSTART"
[[ "$(request WGSTATUS)" == $'OK\nrunning' ]] || fail "WGSTATUS after the start"
table="$(in_ns nft list table ip orbvane_wg)" || fail "no table after WGSTART"
grep -qF 'ip saddr 10.66.0.0/24 ip daddr != 192.168.1.0/24 oifname "wgout" masquerade' <<<"$table" ||
    fail "no masquerade: $table"
grep -qF 'ip saddr 10.66.0.0/24 ip daddr 192.168.1.0/24 drop' <<<"$table" || fail "no drop: $table"
[[ "$(in_ns sysctl -n net.ipv4.ip_forward)" == 1 ]] || fail "forwarding is not on"

[[ "$(request WGSTOP)" == $'OK' ]] || fail "WGSTOP"
in_ns nft list table ip orbvane_wg >/dev/null 2>&1 && fail "the table outlived WGSTOP"
[[ "$(in_ns sysctl -n net.ipv4.ip_forward)" == 0 ]] || fail "forwarding is not back to 0"

# --- forwarding that was on stays on; the home network reachable
in_ns sysctl -qw net.ipv4.ip_forward=1
[[ "$(request WGSTART PORT=51821 LAN=192.168.1.0/24 WGNET=10.66.0.0/24 ALLOWLAN=1 --config "$work/wg.json")" == $'OK' ]] ||
    fail "WGSTART with the home network allowed"
table="$(in_ns nft list table ip orbvane_wg)" || fail "no table after the second WGSTART"
grep -qF 'masquerade' <<<"$table" || fail "no masquerade: $table"
grep -qF 'drop' <<<"$table" && fail "a drop with ALLOWLAN=1: $table"
[[ "$(request WGSTOP)" == $'OK' ]] || fail "the second WGSTOP"
[[ "$(in_ns sysctl -n net.ipv4.ip_forward)" == 1 ]] || fail "forwarding that was on was turned off"

echo "PASS"
