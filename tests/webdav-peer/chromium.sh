#!/usr/bin/env bash
# Headless Chromium opens the browser file page: the page must load its
# listing through the JSON endpoint and show the folder's entries, in the
# server's language.
source "$(dirname "$0")/lib.sh"

root="$WORK/root"
mkdir -p "$root/Папка" "$root/docs"
printf 'x\n' >"$root/notes-file.txt"
printf 'y\n' >"$root/docs/inner-file.md"
start_server "$root"

run_chromium() {
  timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --user-data-dir="$WORK/profile-$RANDOM" \
    --virtual-time-budget=8000 --dump-dom "$1" 2>"$WORK/chromium.err"
}
host="${DAV_URL#http://}"
dom=$(run_chromium "http://$DAV_USER:$DAV_PASS@$host")
grep -q '<title>Halvora Connect — device files</title>' <<<"$dom" || fail "page title missing"
grep -q 'notes-file.txt' <<<"$dom" || { echo "$dom" | tail -40; fail "listing not rendered"; }
grep -q 'Папка' <<<"$dom" || fail "folder not listed"
grep -q 'inner-file.md' <<<"$dom" && fail "sub-folder content shown at the top"
sub=$(run_chromium "http://$DAV_USER:$DAV_PASS@${host}docs/")
grep -q 'inner-file.md' <<<"$sub" || fail "sub-folder listing not rendered"
echo "chromium: the page lists the folders"
