# Two devices linked directly on loopback host candidates with no ICE
# servers: d1 reaches d2's WebDAV server through the bridge with curl, and
# keeps reaching it after the relay is gone.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_standin --ice-servers '[]'
start_server "$WORK/d2"
echo "hello from d2" >"$WORK/d2/note.txt"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$WORK/d2/big.bin"
start_node d2 "$DAV_PORT" --ice-local 127.0.0.1 --peer d1
start_node d1 1 --ice-local 127.0.0.1 --peer d2

authority="$(bridge_authority)"
[[ "$authority" =~ ^127\.0\.0\.1:[0-9]+$ ]] || fail "bridge authority '$authority'"
wait_for "$WORK/d1.err" "\[p2p\] d2: мост поднят на $authority"
# Only loopback host candidates were used.
grep -q "адреса ICE: 127.0.0.1" "$WORK/d1.err" || fail "no ICE address line"

listing="$(curl -sS -u "$DAV_USER:$DAV_PASS" "http://$authority/?json=1")"
[[ "$listing" == *note.txt* ]] || fail "listing without note.txt: $listing"
[[ "$(curl -sS -u "$DAV_USER:$DAV_PASS" "http://$authority/note.txt")" == "hello from d2" ]] ||
  fail "note.txt differs"
status="$(curl -s -o /dev/null -w '%{http_code}' "http://$authority/note.txt")"
[[ "$status" == 401 ]] || fail "no credentials gave $status"

# The link no longer needs the relay.
kill -TERM "$STANDIN_PID"
wait "$STANDIN_PID" 2>/dev/null || true
curl -sS -u "$DAV_USER:$DAV_PASS" -o "$WORK/copy.bin" "http://$authority/big.bin"
[[ "$(sha256sum <"$WORK/copy.bin")" == "$(sha256sum <"$WORK/d2/big.bin")" ]] || fail "big.bin differs"
echo "PASS"
