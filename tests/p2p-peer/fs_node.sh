# Two whole file-server slots (d1, d2) of one account, linked through the
# controllers' own bridge managers on loopback host candidates: d1's bridge
# to d2 serves d2's root to curl.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_standin --ice-servers '[]'
start_fs_node d1 1 3 --ice-local 127.0.0.1
start_fs_node d2 2 4 --ice-local 127.0.0.1
echo "hello from d2" >"$WORK/d2/root/note.txt"

bridge_d1_to_d2
authority="$AUTHORITY"
wait_for "$WORK/d1.err" "\[p2p\] d2: мост поднят на $authority"
grep -q "адреса ICE: 127.0.0.1" "$WORK/d1.err" || fail "no ICE address line"

listing="$(curl -sS -u "$DAV_USER:$DAV_PASS" "http://$authority/?json=1")"
[[ "$listing" == *note.txt* ]] || fail "listing without note.txt: $listing"
state="$(fs_send d1 3 "p2p state")"
[[ "$state" == *"\"available\":true"* && "$state" == *"{\"device\":\"d2\",\"authority\":\"$authority\",\"busy\":false,\"cooldownUntil\":null}"* ]] ||
  fail "d1's p2p state: $state"
fs_send d1 3 "quit" >/dev/null
echo "PASS"
