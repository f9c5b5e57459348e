#!/usr/bin/env bash
# The own server's router probe against a real IGD: miniupnpd runs in a
# router namespace (LAN 10.98.0.1/24 on eth0, WAN 11.22.33.44/24 on a veth
# wan0 whose other end stays there; miniupnpd refuses a reserved address
# as the external one). The client namespace (10.98.0.2/24) runs the
# devtool's probe, which maps TCP 443 "Halvora Connect", and upnpc -l must
# list that mapping. Then the own server's stop in a fresh process (an
# empty gateway slot, as after an app restart) must remove it again.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"

skip() {
  echo "SKIP: $*"
  exit 77
}
[[ "$(id -u)" == 0 ]] || skip "network namespaces and miniupnpd's firewall rules need root"
ip netns list >/dev/null 2>&1 || skip "ip netns is not available here"
command -v miniupnpd >/dev/null || [[ -x /usr/sbin/miniupnpd ]] || skip "miniupnpd (miniupnpd-nftables) is not installed"
command -v upnpc >/dev/null || skip "upnpc (miniupnpc) is not installed"
command -v nft >/dev/null || skip "nft (nftables) is not installed"
MINIUPNPD="$(command -v miniupnpd || echo /usr/sbin/miniupnpd)"

NS_R="orbvane-igd-$$"
NS_C="orbvane-lan-$$"
WORK="$(mktemp -d /tmp/orbvane-igd-peer-XXXXXX)"
PIDS=()

cleanup() {
  for pid in "${PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  ip netns del "$NS_R" 2>/dev/null || true
  ip netns del "$NS_C" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -f "$WORK/miniupnpd.log" ]] && cat "$WORK/miniupnpd.log" >&2
  exit 1
}

ip netns add "$NS_R"
ip netns add "$NS_C"
ip link add "iR$$" type veth peer name "iC$$"
ip link set "iR$$" netns "$NS_R"
ip link set "iC$$" netns "$NS_C"
ip -n "$NS_R" link set "iR$$" name eth0
ip -n "$NS_C" link set "iC$$" name eth0
ip -n "$NS_R" addr add 10.98.0.1/24 dev eth0
ip -n "$NS_C" addr add 10.98.0.2/24 dev eth0
ip -n "$NS_R" link add wan0 type veth peer name wanx
ip -n "$NS_R" link set wanx up
ip -n "$NS_R" addr add 11.22.33.44/24 dev wan0
for ns in "$NS_R" "$NS_C"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
done
ip -n "$NS_R" link set wan0 up
ip -n "$NS_R" route add default dev wan0
ip -n "$NS_C" route add default via 10.98.0.1
ip -n "$NS_C" route add 239.0.0.0/8 dev eth0

# The chains miniupnpd fills.
ip netns exec "$NS_R" nft -f - <<NFT
table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
NFT

cat > "$WORK/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=eth0
port=5555
enable_natpmp=no
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=3f9d2c1a-7b6e-4d5c-8a9b-0c1d2e3f4a5b
allow 1-65535 10.98.0.0/24 1-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
ip netns exec "$NS_R" "$MINIUPNPD" -d -f "$WORK/miniupnpd.conf" >"$WORK/miniupnpd.log" 2>&1 &
PIDS+=($!)
sleep 1

echo '[{"name":"eth0","addresses":["10.98.0.2"]}]' >"$WORK/lan.json"
in_client() { ip netns exec "$NS_C" "$@"; }

probe="$(in_client "$DEVTOOL" upnp probe --interfaces "$WORK/lan.json" --echo "" \
  --port 443 --protocol TCP --description "Halvora Connect")" || fail "the probe failed"
echo "probe: $probe"
grep -q '"ok":true' <<<"$probe" || fail "the router did not take the mapping: $probe"
grep -q '"externalIp":"11.22.33.44"' <<<"$probe" || fail "no external address: $probe"

in_client upnpc -l >"$WORK/list1" 2>&1 || true
grep -q "TCP *443->10.98.0.2:443 *'Halvora Connect'" "$WORK/list1" || {
  cat "$WORK/list1" >&2
  fail "upnpc -l does not list the mapping"
}

# Stop in a fresh process: the controller has no gateway yet and must
# search for it to remove the mapping.
echo '{"stopSelfServer":{"value":null}}' >"$WORK/runner.json"
in_client "$DEVTOOL" --prefs "$WORK/prefs.json" --keychain memory selfserver vless --fake-runner "$WORK/runner.json" \
  --interfaces "$WORK/lan.json" --echo "" stop >"$WORK/stop.json" || fail "stop failed"
# Without the wanted flag kept, the removal runs on after stop returns;
# the tool waits for its event loop to settle before it exits.
for _ in $(seq 1 50); do
  in_client upnpc -l >"$WORK/list2" 2>&1 || true
  grep -q "'Halvora Connect'" "$WORK/list2" || break
  sleep 0.2
done
grep -q "'Halvora Connect'" "$WORK/list2" && {
  cat "$WORK/list2" >&2
  fail "the mapping is still there after stop"
}
echo "PASS"
