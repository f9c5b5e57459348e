#!/usr/bin/env bash
# Runs a command on a private X server without a screen: Xvfb picks a free
# display number itself (-displayfd), so parallel runs never meet.
#
#   xvfb.sh COMMAND [ARGS...]
set -euo pipefail

fifo_dir="$(mktemp -d /tmp/orbvane-xvfb-XXXXXX)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$fifo_dir"
}
trap stop EXIT
# The number arrives once the server listens; a loaded machine may take long.
for _ in $(seq 1 600); do
  [[ -s "$fifo_dir/display" ]] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$fifo_dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$fifo_dir/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fifo_dir/display")"
export QT_QPA_PLATFORM=xcb
"$@"
