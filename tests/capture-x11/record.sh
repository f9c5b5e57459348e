#!/usr/bin/env bash
# The screen recorder with the real ffmpeg on an Xvfb display: the variant
# with sound fails (no sound server here), the silent one records 2 s into
# an MP4 file under ROOT/#notes.
set -euo pipefail
devtool="${ORBVANE_DEVTOOL:?}"
root="$(mktemp -d /tmp/orbvane-record-XXXXXX)"
trap 'rm -rf "$root"' EXIT
# No sound server: the variant with sound must fail on its own.
unset PULSE_SERVER
export PULSE_RUNTIME_PATH="$root/no-pulse"

# ffmpeg gets 5 s instead of 0.7 s to fail: on a loaded two-core machine
# loading it alone can take longer than the app's wait.
answer="$("$devtool" capture record --root "$root" --for 2000 --liveness 5000)"
echo "$answer"
python3 - "$answer" "$root" <<'PY'
import json, os, sys
answer, root = json.loads(sys.argv[1]), sys.argv[2]
out = answer["started"]
assert out and out.startswith(root + "/#notes/") and out.endswith(".mp4"), answer
assert answer["saved"] == out, answer
assert answer["lastError"], "the variant with sound should have failed: %r" % answer
assert answer["permission"] is False, answer
with open(out, "rb") as f:
    head = f.read(12)
assert head[4:8] == b"ftyp", head
assert os.path.getsize(out) > 1000, os.path.getsize(out)
PY
echo "recorded"
