# Two whole file-server slots (d1, d2) bridged on loopback host candidates;
# with the relay stand-in gone, a forced sync on d1 brings d2's new 200 MB
# file over the bridge alone.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_standin --ice-servers '[]'
start_fs_node d1 1 3 --ice-local 127.0.0.1
start_fs_node d2 2 4 --ice-local 127.0.0.1

bridge_d1_to_d2

head -c $((200 * 1024 * 1024)) /dev/urandom >"$WORK/d2/root/big.bin"
fs_send d2 4 "rescan" >/dev/null
kill -TERM "$STANDIN_PID"
wait "$STANDIN_PID" 2>/dev/null || true

reply="$(fs_send d1 3 "sync force d2")"
[[ "$reply" == *'"kind":"done"'* && "$reply" == *'"downloaded":1'* && "$reply" == *'"viaBridge":1'* ]] ||
  fail "d1's sync over the bridge: $reply"
[[ -f "$WORK/d1/root/big.bin" ]] || fail "big.bin did not reach d1"
sums="$(cd "$WORK" && sha256sum d1/root/big.bin d2/root/big.bin | cut -d' ' -f1 | uniq | wc -l)"
[[ "$sums" == 1 ]] || fail "the copies differ"
fs_send d1 3 "quit" >/dev/null
echo "PASS"
