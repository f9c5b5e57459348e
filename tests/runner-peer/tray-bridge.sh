#!/usr/bin/env bash
# The sibling tray bridge on a private session bus: dbus-monitor sees the
# state and the departure, and a command sent with gdbus reaches the app as
# calls on "orbvane/tray". Run under dbus-run-session (see CMakeLists.txt).
source "$(dirname "$0")/lib.sh"

export XDG_CONFIG_HOME="$WORK/config"
dbus-monitor --session "type='signal',interface='com.halvoraconnect.tray',member='state'" >"$WORK/monitor.log" 2>/dev/null &
MONITOR=$!
CLEANUP+=("kill $MONITOR")
sleep 0.5

"$DEVTOOL" runner-call --stay 15000 setTallowickTray '{"enabled":true,"accounts":1,"slots":[]}' >"$WORK/devtool.out" &
DEVTOOL_PID=$!
for _ in $(seq 1 100); do grep -q '"vpnStatus"' "$WORK/monitor.log" && break; sleep 0.05; done
# The bridge asks the bus for the sender's user after the signal arrives;
# gdbus may be gone by then (the command is then dropped, as it must be), so
# the command is sent again until it lands (on a loaded machine that can take
# many tries).
for _ in $(seq 1 40); do
  gdbus emit --session --object-path /com/halvoraconnect/tray \
    --signal com.halvoraconnect.tray.command "'{\"action\":\"openApp\",\"clientId\":\"c1\",\"target\":\"folder\"}'" >/dev/null
  for _ in $(seq 1 10); do grep -q activateSlot "$WORK/devtool.out" && break 2; sleep 0.05; done
done
wait $DEVTOOL_PID
sleep 0.5

expect_eq "devtool output" "$(cat "$WORK/devtool.out")" 'null
{"tray":"forceRedraw","args":null}
{"tray":"activateSlot","args":{"clientId":"c1","target":"folder"}}'
expect_eq "state signals" "$(grep '^   string "{' "$WORK/monitor.log")" '   string "{"v":1,"enabled":true,"accounts":1,"vpnStatus":"disconnected","slots":[]}"
   string "{"v":1,"gone":true}"'
echo ok
