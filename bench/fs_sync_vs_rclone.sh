#!/usr/bin/env bash
# The sync engine beside rclone, one run: 10,000 files of 4 KiB, then one
# 1 GiB file, between devtool servers with an index. Like is timed against
# like, each into a destination made fresh for it:
#   - pull: our indexed fs-sync from the source server into a new folder,
#     beside `rclone copy` from the same server into another new folder;
#   - push: our --manifest fs-sync from the source folder into a new server,
#     beside `rclone sync` from the same folder into another new server.
# rclone runs with --transfers 4. The source is read once before any
# timing, so every run starts from the same warm page cache. Each result is
# checked (file count and bytes), so that a run that failed halfway (a full
# disk, say) is reported, never timed, and then removed: the disk holds the
# source and one copy at a time. Prints files/s, MB/s, the ratio ours /
# rclone's, peak memory, the time of an unchanged second indexed pass, and
# the pull beside its floor: openssl hashing the same files from the page
# cache (the pull's own time is the "ms" it reports, without the process's
# start), and beside copying the same files on the same disk.
# rclone's WebDAV backend waits 10 ms between its calls (its pacer), which
# bounds its small-file rates whatever the server does.
#
#   bench/fs_sync_vs_rclone.sh [BUILD_DIR]     (default: build)
set -euo pipefail

root_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root_dir/build}"
devtool="$build_dir/bin/orbvane-devtool"
work="$(mktemp -d /tmp/orbvane-bench-sync-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
user=bench pass=bench-pass

# serve NAME ROOT DEVICE: a devtool server with an index; URL in url_NAME.
serve() {
  mkdir -p "$2"
  "$devtool" --keychain memory webdav-serve --root "$2" --port 0 --user $user --pass $pass --device "$3" \
    --state "$work/state-$1" >"$work/$1.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 600); do grep -q "listening on" "$work/$1.log" && break; sleep 0.1; done
  printf -v "url_$1" '%s' "$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/$1.log")"
}
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
}

# timed OUTPUT_VAR COMMAND...: runs it under /usr/bin/time; sets OUTPUT_VAR
# to "seconds peak_kib".
timed() {
  local var="$1"
  shift
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/cmd.out" 2>"$work/cmd.err" || {
    cat "$work/cmd.out" "$work/cmd.err" >&2
    return 1
  }
  printf -v "$var" '%s' "$(tail -1 "$work/time.txt")"
}

export RCLONE_CONFIG="$work/rclone.conf"
: >"$RCLONE_CONFIG"
rclone_remote() { # NAME URL
  local upper="${1^^}"
  export "RCLONE_CONFIG_${upper}_TYPE=webdav" "RCLONE_CONFIG_${upper}_URL=$2" "RCLONE_CONFIG_${upper}_VENDOR=other"
  export "RCLONE_CONFIG_${upper}_USER=$user" "RCLONE_CONFIG_${upper}_PASS=$(rclone obscure $pass)"
}
ropts=(--transfers 4 --checkers 8 --retries 1 --low-level-retries 1)

# tree_figures DIR: "files bytes" of the regular files below DIR, hidden
# names and the trash left out.
tree_figures() {
  find "$1" -type f ! -path '*/.*' ! -path "$1/Корзина/*" -printf '%s\n' |
    awk '{ n++; b += $1 } END { printf "%d %d\n", n, b }'
}
# expect_tree LABEL DIR COUNT BYTES: fails the benchmark when DIR does not
# hold what was sent.
expect_tree() {
  local got
  got="$(tree_figures "$2")"
  if [[ "$got" != "$3 $4" ]]; then
    echo "$1: the destination holds $got (files bytes), expected $3 $4" >&2
    cat "$work/cmd.out" "$work/cmd.err" >&2
    exit 1
  fi
}

rate() { python3 -c "import sys; print(f'{float(sys.argv[1]) / max(float(sys.argv[2]), 1e-3):.1f}')" "$@"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[2]) / max(float(sys.argv[1]), 1e-3):.2f}')" "$@"; }

run_case() { # LABEL COUNT BYTES_TOTAL
  local label="$1" count="$2" bytes="$3"
  find "$work/src" -type f -exec cat {} + >/dev/null
  serve src "$work/src" dsrc
  serve dst "$work/dst" ddst
  serve rdst "$work/rdst" drdst
  timed pull "$devtool" --keychain memory fs-sync --root "$work/pull" --device dpull --state "$work/state-pull" \
    --peer "$url_src" --user $user --pass $pass
  expect_tree "fs-sync pull" "$work/pull" "$count" "$bytes"
  pull_ms="$(sed -n 's/.*"ms":\([0-9]*\).*/\1/p' "$work/cmd.out" | tail -1)"
  timed second "$devtool" --keychain memory fs-sync --root "$work/pull" --device dpull --state "$work/state-pull" \
    --peer "$url_src" --user $user --pass $pass
  rm -rf "$work/pull"
  # The floor of a verified pull: every byte is hashed, so it cannot beat
  # hashing the same files from the page cache.
  timed floor sh -c "find '$work/src' -type f -print0 | xargs -0 openssl dgst -sha256 >/dev/null"
  # Nor can it beat writing the same bytes on the destination's disk: on a
  # machine whose page cache takes new pages slowly that is the larger one.
  timed wfloor cp -r "$work/src" "$work/write-floor"
  rm -rf "$work/write-floor"
  rclone_remote a "$url_src"
  timed rcopy rclone copy "${ropts[@]}" a: "$work/rclone-copy"
  expect_tree "rclone copy" "$work/rclone-copy" "$count" "$bytes"
  rm -rf "$work/rclone-copy"
  timed push "$devtool" --keychain memory fs-sync --root "$work/src" --device dpush --state "$work/state-push" \
    --peer "$url_dst" --user $user --pass $pass --manifest "$work/m.json"
  expect_tree "fs-sync push" "$work/dst" "$count" "$bytes"
  find "$work/dst" -mindepth 1 -delete
  rclone_remote b "$url_rdst"
  timed rsync rclone sync "${ropts[@]}" "$work/src" b:
  expect_tree "rclone sync" "$work/rdst" "$count" "$bytes"
  stop_all

  local t_pull=${pull% *} m_pull=${pull#* } t_push=${push% *} m_push=${push#* }
  local t_rsync=${rsync% *} m_rsync=${rsync#* } t_rcopy=${rcopy% *} m_rcopy=${rcopy#* }
  local mb=$(python3 -c "print($bytes / 1e6)")
  echo "== $label"
  printf '%-34s %8ss %10s files/s %8s MB/s  peak %6s MiB\n' \
    "fs-sync indexed pull" "$t_pull" "$(rate "$count" "$t_pull")" "$(rate "$mb" "$t_pull")" $((m_pull / 1024)) \
    "rclone copy server -> folder" "$t_rcopy" "$(rate "$count" "$t_rcopy")" "$(rate "$mb" "$t_rcopy")" $((m_rcopy / 1024)) \
    "fs-sync --manifest push" "$t_push" "$(rate "$count" "$t_push")" "$(rate "$mb" "$t_push")" $((m_push / 1024)) \
    "rclone sync folder -> server" "$t_rsync" "$(rate "$count" "$t_rsync")" "$(rate "$mb" "$t_rsync")" $((m_rsync / 1024))
  echo "ratio pull / rclone copy (speed): $(ratio "$t_pull" "$t_rcopy")"
  local t_floor=${floor% *}
  local t_own=$(python3 -c "print(${pull_ms:-0} / 1000)")
  echo "hash floor (openssl dgst -sha256 of the same files): ${t_floor}s"
  echo "ratio pull / hash floor (time): $(ratio "$t_floor" "$t_pull") whole process, $(ratio "$t_floor" "$t_own") the pull's own ${t_own}s"
  local t_wfloor=${wfloor% *}
  local t_both=$(python3 -c "print(max($t_floor, $t_wfloor))")
  echo "write floor (cp of the same files on the same disk): ${t_wfloor}s;" \
    "ratio pull / the larger floor (time): $(ratio "$t_both" "$t_own") the pull's own"
  echo "ratio push / rclone sync (speed): $(ratio "$t_push" "$t_rsync")"
  echo "unchanged second indexed pass: ${second% *}s, peak ${second#* } KiB"
  rm -rf "$work/src" "$work/dst" "$work/rdst" "$work/pull" "$work/rclone-copy" "$work"/state-* "$work/m.json"
}

mkdir -p "$work/src"
python3 - "$work/src" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(10000):
    folder = os.path.join(root, f"d{i // 500:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
        f.write(os.urandom(4096))
PY
run_case "10,000 files of 4 KiB" 10000 $((10000 * 4096))

mkdir -p "$work/src"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/src/big.bin"
run_case "one 1 GiB file" 1 $((1024 * 1024 * 1024))
