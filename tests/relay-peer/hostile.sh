#!/usr/bin/env bash
# A hostile relay in front of a read-only share agent: a request head whose
# target names another port on this machine reaches nothing there, a head
# with a line break in a field reaches nothing at all, and both are answered
# with an error; a sound head made the same way is still served.
source "$(dirname "$0")/lib.sh"

root="$WORK/root"
mkdir -p "$root/sub"
printf 'shared\n' >"$root/sub/a.txt"

# A server elsewhere on this machine that notes every request it gets.
python3 - "$WORK/elsewhere.port" "$WORK/elsewhere.log" <<'PY' &
import http.server, sys
port_file, log_file = sys.argv[1], sys.argv[2]
class Note(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(self.requestline + "\n")
        self.send_response(200)
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Note)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_port))
import os
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
PY
PIDS+=($!)
for _ in $(seq 1 100); do
  [[ -s "$WORK/elsewhere.port" ]] && break
  sleep 0.1
done
elsewhere="$(cat "$WORK/elsewhere.port")"
touch "$WORK/elsewhere.log"
curl -sS "http://127.0.0.1:$elsewhere/probe" >/dev/null || fail "the other server does not answer"

STANDIN_OPTIONS="--hostile" start_relay "$root" --share --base sub --user "$DAV_USER" --pass "$DAV_PASS" --readonly

# inject HEAD_JSON: posts a made-up request head to the share agent; prints
# the status and then the body.
inject() {
  curl -s -w '\n%{http_code}' --cacert "$WORK/ca/ca.pem" -X POST --data-binary "$1" \
    "https://$RELAY/fs-inject/$TOKEN/folder"
}

answer="$(inject '{"method":"GET","path":"@127.0.0.1:'"$elsewhere"'/x"}')"
[[ "$(tail -n1 <<<"$answer")" == "502" ]] || fail "a target on another port answered: $answer"
answer="$(inject '{"method":"MKCOL","path":"/made","headers":{"X-A":"a\r\nX-Orbvane-Base: ."}}')"
[[ "$(tail -n1 <<<"$answer")" == "502" ]] || fail "a header with a line break answered: $answer"
[[ ! -e "$root/sub/made" && ! -e "$root/made" ]] || fail "the smuggled request made a folder"
[[ "$(grep -c . "$WORK/elsewhere.log")" == "1" ]] || fail "the other server got: $(cat "$WORK/elsewhere.log")"

answer="$(inject '{"method":"GET","path":"/a.txt"}')"
[[ "$answer" == $'shared\n\n200' ]] || fail "a sound head was not served: $answer"
echo "ok"
