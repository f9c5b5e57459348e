#!/usr/bin/env bash
# Indexed sync between three devices: two devtool servers with their own
# index, and fs-sync pulling both into a third folder; deletions and
# concurrent edits travel on later passes; one index has one owner.
source "$(dirname "$0")/lib.sh"

R1="$WORK/r1" R2="$WORK/r2" R3="$WORK/r3"
mkdir -p "$R1/docs" "$R2/pics/deep" "$R3"
printf 'one' >"$R1/docs/one.txt"
printf 'shared v1' >"$R1/shared.txt"
printf 'two' >"$R2/pics/deep/two.bin"

serve s1 "$R1" --device d1 --state "$WORK/state1" --trash-days 3
serve s2 "$R2" --device d2 --state "$WORK/state2" --trash-days 3

# A second owner of d1's index is refused.
set +e
"$DEVTOOL" --keychain memory webdav-serve --root "$R1" --port 0 --user u --pass p --device d1 \
  --state "$WORK/state1" >"$WORK/second.out" 2>"$WORK/second.err"
code=$?
set -e
[[ $code -eq 2 ]] || fail "second owner exited $code"
grep -q "index of d1 is in use" "$WORK/second.err" || fail "second owner: $(cat "$WORK/second.err")"

sync3() {
  "$DEVTOOL" --keychain memory fs-sync --root "$R3" --device d3 --state "$WORK/state3" \
    --peer "$URL_s1" --peer "$URL_s2" --user "$DAV_USER" --pass "$DAV_PASS"
}
out="$(sync3)" || fail "first pass"
echo "$out"
[[ "$(json_field "$out" mode)" == indexed ]] || fail "mode"
[[ "$(json_field "$out" peers)" == '["d1", "d2"]' ]] || fail "peers: $out"
[[ "$(json_field "$out" downloaded)" == 3 ]] || fail "downloaded: $out"
cmp "$R1/docs/one.txt" "$R3/docs/one.txt" || fail "docs/one.txt"
cmp "$R2/pics/deep/two.bin" "$R3/pics/deep/two.bin" || fail "pics/deep/two.bin"

# A deletion in R1 (the server restarted, so its index sees it) lands in
# R3's trash on the next pass.
rm "$R1/docs/one.txt"
stop s1
serve s1 "$R1" --device d1 --state "$WORK/state1" --trash-days 3
out="$(sync3)" || fail "deletion pass"
echo "$out"
[[ "$(json_field "$out" deleted)" == 1 ]] || fail "deleted: $out"
[[ ! -e "$R3/docs/one.txt" ]] || fail "file still there"
ls "$R3/Корзина/docs/" | grep -q '^one~.*\.txt$' || fail "not in the trash"

# Concurrent edits of shared.txt: R3 (pulling from both) and R1 both change
# it; the later edit wins everywhere it is pulled, and the loser keeps one
# conflict copy.
printf 'shared from d3' >"$R3/shared.txt"
touch -d '-1 minute' "$R3/shared.txt"
printf 'shared from d1, later' >"$R1/shared.txt"
stop s1
serve s1 "$R1" --device d1 --state "$WORK/state1" --trash-days 3
out="$(sync3)" || fail "conflict pass"
echo "$out"
[[ "$(json_field "$out" conflicts)" == 1 ]] || fail "conflicts: $out"
[[ "$(cat "$R3/shared.txt")" == 'shared from d1, later' ]] || fail "winner: $(cat "$R3/shared.txt")"
[[ "$(cat "$R3/shared.sync-conflict-d3.txt")" == 'shared from d3' ]] || fail "conflict copy"
[[ "$(ls "$R3" | grep -c sync-conflict)" == 1 ]] || fail "one conflict copy"

out="$(sync3)" || fail "quiet pass"
[[ "$(json_field "$out" downloaded)" == 0 && "$(json_field "$out" conflicts)" == 0 ]] || fail "second pass: $out"
# A file this large leaves the client over a connection of its own, in
# large blocks: it must land byte for byte.
head -c $((20 * 1024 * 1024)) /dev/urandom >"$WORK/big.bin"
"$DEVTOOL" --keychain memory dav put "${URL_s2}big.bin" "$WORK/big.bin" --user "$DAV_USER" --pass "$DAV_PASS" \
  >/dev/null || fail "put of a large file"
cmp "$WORK/big.bin" "$R2/big.bin" || fail "large file differs"
echo "indexed: three devices converge, a large upload lands"
