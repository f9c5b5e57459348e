#!/usr/bin/env bash
# The floating buttons on a real X server (run inside xvfb.sh): windows found
# by name with xdotool, clicked and dragged with it, and the images the
# runner writes read with python's imaging library. Every wait polls with a
# generous limit, so a loaded machine only makes it slower.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
WORK="$(mktemp -d /tmp/orbvane-x11-XXXXXX)"
# The system's python, where python3-pil installs (not a user's own one).
PY=/usr/bin/python3
[[ -x "$PY" ]] || PY=python3
export XDG_CONFIG_HOME="$WORK/config"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/*.out "$WORK"/*.err; do [[ -f "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}
expect_eq() { [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"; }

# window_of NAME: the id of the window titled exactly NAME (waits up to 60 s).
window_of() {
  local id=""
  for _ in $(seq 1 600); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true)"
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window named $1"
}
# geometry ID: "X Y W H"
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}
# wait_for FILE TEXT: until FILE holds the line TEXT (up to 60 s).
wait_for() {
  for _ in $(seq 1 600); do
    grep -qxF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$1 never printed $2"
}
# runner NAME ARGS...: runner-call in the background, output in NAME.out.
runner() {
  local name="$1"
  shift
  "$DEVTOOL" runner-call --stay 120000 "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PIDS+=($!)
  LAST=$!
}
stop_runner() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# click_at X Y
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }

# --- two VPN buttons: places, a click, a drag, a restart -------------------------
TARGETS='{"enabled":true,"accounts":2,"targets":[{"n":1,"clientId":"c1","owner":true},{"n":2,"clientId":"c2"}]}'
runner vpn setFloatingOverlay "$TARGETS"
VPN=$LAST
c1="$(window_of vpn_c1)"
c2="$(window_of vpn_c2)"
read -r x1 y1 w1 h1 < <(geometry "$c1")
read -r x2 y2 w2 h2 < <(geometry "$c2")
expect_eq "vpn_c1 size" "$w1 $h1" "40 40"
expect_eq "vpn_c2 size" "$w2 $h2" "40 40"
# The right edge: 1280 − 40 − 24; one third up from the bottom of 800.
expect_eq "vpn_c1 place" "$x1 $y1" "1216 494"
expect_eq "vpn_c2 place" "$x2 $y2" "1216 444"

click_at $((x2 + 20)) $((y2 + 20))
wait_for "$WORK/vpn.out" '{"tray":"toggle","args":{"clientId":"c2"}}'

# A 7 px drag moves the button, sends nothing, and stores the place. One
# xdotool run with no pause, so the press cannot turn into a long press
# (0.45 s) before the move arrives.
xdotool mousemove --sync $((x1 + 20)) $((y1 + 20)) mousedown 1 mousemove $((x1 + 27)) $((y1 + 20)) mouseup 1
RUNNER_FILE="$XDG_CONFIG_HOME/com.halvoraconnect.app.runner.json"
for _ in $(seq 1 600); do
  grep -q orbvane_overlay_pos_vpn_c1 "$RUNNER_FILE" 2>/dev/null && break
  sleep 0.1
done
stored="$("$PY" -c 'import json,sys; print(*json.load(open(sys.argv[1]))["orbvane_overlay_pos_vpn_c1"])' "$RUNNER_FILE")"
expect_eq "stored place" "$stored" "1223 494"
sleep 0.5
if grep -q '"toggle","args":{"clientId":"c1"}' "$WORK/vpn.out"; then fail "the drag toggled"; fi
stop_runner "$VPN"

runner vpn2 setFloatingOverlay "$TARGETS"
VPN2=$LAST
c1="$(window_of vpn_c1)"
read -r x1 y1 _ _ < <(geometry "$c1")
expect_eq "vpn_c1 place after a restart" "$x1 $y1" "1223 494"
stop_runner "$VPN2"

# --- a screenshot: one JPEG of the screen, the button not in it ---------------------
SLOT="$WORK/Slot"
runner shot setScreenshotOverlay "{\"enabled\":true,\"accounts\":1,\"targets\":[{\"n\":1,\"clientId\":\"s1\",\"path\":\"$SLOT\"}]}"
SHOT=$LAST
s1="$(window_of shot_s1)"
read -r sx sy _ _ < <(geometry "$s1")
expect_eq "shot_s1 place" "$sx $sy" "1224 374"
click_at $((sx + 20)) $((sy + 20))
for _ in $(seq 1 600); do
  compgen -G "$SLOT/#notes/*.jpg" >/dev/null && break
  sleep 0.1
done
sleep 0.5
files=("$SLOT"/#notes/*)
expect_eq "files written" "${#files[@]}" "1"
name="$(basename "${files[0]}")"
[[ "$name" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.jpg$ ]] || fail "file name $name"
# Xvfb's empty screen is black; the green button would show where it was.
"$PY" - "${files[0]}" "$sx" "$sy" <<'PY' || fail "the screenshot"
import sys
from PIL import Image
image = Image.open(sys.argv[1])
assert image.format == "JPEG", image.format
assert image.size == (1280, 800), image.size
x, y = int(sys.argv[2]), int(sys.argv[3])
for px in range(x + 4, x + 36, 4):
    for py in range(y + 4, y + 36, 4):
        r, g, b = image.getpixel((px, py))[:3]
        assert g < 60 and r < 60 and b < 60, ("button pixels", px, py, (r, g, b))
PY
stop_runner "$SHOT"

# --- the folder launcher: five sub-buttons above it, the camera asks the app ------
mkdir -p "$XDG_CONFIG_HOME"
"$PY" - "$RUNNER_FILE" <<'PY'
import json, sys
path = sys.argv[1]
values = json.load(open(path))
values["orbvane_overlay_pos_launcher_l1"] = [1000, 600]
json.dump(values, open(path, "w"))
PY
echo '{"photoAction":null}' >"$WORK/answers.json"
runner launcher --app-answers "$WORK/answers.json" setFolderLauncherOverlay \
  "{\"enabled\":true,\"targets\":[{\"n\":1,\"clientId\":\"l1\",\"path\":\"$SLOT\"}]}"
LAUNCHER=$LAST
l1="$(window_of launcher_l1)"
read -r lx ly _ _ < <(geometry "$l1")
expect_eq "launcher place" "$lx $ly" "1000 600"
click_at $((lx + 20)) $((ly + 20))
i=1
for sub in clipboard frame mic camera record; do
  id="$(window_of "launcher_l1_$sub")"
  read -r bx by _ _ < <(geometry "$id")
  expect_eq "$sub place" "$bx $by" "1000 $((600 - 50 * i))"
  i=$((i + 1))
done
camera="$(window_of launcher_l1_camera)"
read -r cx cy _ _ < <(geometry "$camera")
click_at $((cx + 20)) $((cy + 20))
wait_for "$WORK/launcher.out" '{"vpn":"photoAction","args":{"action":"shoot","clientId":"l1","openedApp":true}}'
stop_runner "$LAUNCHER"
echo ok
