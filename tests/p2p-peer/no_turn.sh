# A relay that leaves "turn" unanswered switches P2P off: after 4 s the
# node's state shows available false and no bridge.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_standin --no-turn
start_node d2 1 --ice-local 127.0.0.1 --peer d1
start_node d1 1 --ice-local 127.0.0.1 --peer d2
wait_for "$WORK/d1.out" '"event":"bridge","peer":"d2","authority":null' 20
wait_for "$WORK/d1.out" '"event":"state","available":false' 5
wait_for "$WORK/d1.err" "\[p2p\] релей не ответил про ICE — P2P отключён на 30 мин" 5
grep -q '"authority":"' "$WORK/d1.out" && fail "a bridge stood without ICE servers"
echo "PASS"
