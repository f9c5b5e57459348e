# The link through a real TURN server (coturn) on loopback, with the
# relay-only ICE policy so that no direct pair may carry it; the TURN
# credentials reach no output.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

command -v turnserver >/dev/null || fail "turnserver (package coturn) is not installed"
# coturn listens on the port for UDP and TCP alike: one free for both.
turn_port="$(python3 -c '
import socket
while True:
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    port = udp.getsockname()[1]
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        tcp.bind(("127.0.0.1", port))
        print(port)
        break
    except OSError:
        pass
    finally:
        tcp.close()
        udp.close()
')"
turn_pass='p@ss:w/rd%7'
turnserver -n -v --listening-ip=127.0.0.1 --relay-ip=127.0.0.1 --listening-port="$turn_port" \
  --min-port=49160 --max-port=49200 --lt-cred-mech --user="u:$turn_pass" --realm=orbvane.test \
  --no-tls --no-dtls --no-cli --allow-loopback-peers --log-file=stdout --pidfile="$WORK/turn.pid" \
  --db="$WORK/turndb" >"$WORK/turn.out" 2>&1 &
PIDS+=($!)
# Printed once every listening thread has its sockets.
wait_for "$WORK/turn.out" "Total General servers" 20

start_standin --ice-servers "[{\"urls\":[\"turn:127.0.0.1:$turn_port\"],\"username\":\"u\",\"credential\":\"$turn_pass\"}]"
start_server "$WORK/d2"
echo "through the turn server" >"$WORK/d2/note.txt"
start_node d2 "$DAV_PORT" --ice-local 127.0.0.1 --relay-only --peer d1
start_node d1 1 --ice-local 127.0.0.1 --relay-only --peer d2

authority="$(bridge_authority)"
[[ "$(curl -sS -u "$DAV_USER:$DAV_PASS" "http://$authority/note.txt")" == "through the turn server" ]] ||
  fail "note.txt differs"
grep -q "TURN-серверов: 1" "$WORK/d1.err" || fail "d1 had no TURN server"
# The relay allocated on coturn for the link.
grep -q "ALLOCATE processed, success" "$WORK/turn.out" || fail "coturn allocated nothing"
for out in "$WORK"/d1.* "$WORK"/d2.* "$WORK/relay.log"; do
  grep -qF "$turn_pass" "$out" && fail "the TURN password is in $out"
done
echo "PASS"
