# Shared by the runner's peer tests: the programs under test, a scratch
# folder removed at the end, and small checks that name what failed.
set -euo pipefail

DEVTOOL="${ORBVANE_DEVTOOL:?ORBVANE_DEVTOOL must name the orbvane-devtool program}"
HELPER="${ORBVANE_HELPER:?ORBVANE_HELPER must name the orbvane-helper program}"
ENGINE="${ORBVANE_STANDIN_ENGINE:?ORBVANE_STANDIN_ENGINE must name the stand-in engine}"
HELPERCTL="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/helperctl.py"
WORK="$(mktemp -d /tmp/orbvane-runner-peer-XXXXXX)"
CLEANUP=()

cleanup() {
  for action in "${CLEANUP[@]}"; do eval "$action" || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}

needs_root() {
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "skipped: the installer sets root ownership" >&2
    exit 77
  fi
}
