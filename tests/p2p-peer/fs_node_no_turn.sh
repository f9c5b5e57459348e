# A relay that leaves "turn" unanswered: a slot's bridge request gives no
# bridge and its P2P state shows it switched off.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_standin --no-turn
start_fs_node d1 1 3 --ice-local 127.0.0.1
start_fs_node d2 2 4 --ice-local 127.0.0.1

[[ "$(fs_send d1 3 "state")" == *'"deviceKey":"d1"'* ]] || fail "d1 has another key"
[[ "$(fs_send d1 3 "p2p state")" == *'"result":{"available":true,"peers":[]}'* ]] || fail "P2P off before asking"
[[ "$(fs_send d1 3 "p2p bridge d2")" == *'"result":{"authority":null}'* ]] || fail "a bridge without ICE servers"
[[ "$(fs_send d1 3 "p2p state")" == *'"result":{"available":false,'* ]] || fail "P2P still on"
wait_for "$WORK/d1.err" "\[p2p\] релей не ответил про ICE — P2P отключён на 30 мин" 5
echo "PASS"
