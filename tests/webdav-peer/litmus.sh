#!/usr/bin/env bash
# litmus against the server. Every failure must be one the server's design
# explains (listed below with the reason); anything else is a defect.
source "$(dirname "$0")/lib.sh"

declare -A expected=(
  # MKCOL does not read a request body, so a body does not make it fail.
  [mkcol_with_body]="MKCOL ignores its body"
  # COPY is refused with 405 on purpose: clients copy by GET and PUT.
  [copy_simple]="COPY is refused"
  [copy_overwrite]="COPY is refused"
  [copy_coll]="COPY is refused"
  [copy_shallow]="COPY is refused"
  [move_coll]="this test starts with a COPY, which is refused"
  [copy]="COPY is refused"
  # PROPFIND answers every body with the fixed property set; the body is
  # only searched for the content-hash request.
  [propfind_invalid]="PROPFIND does not parse its body"
  [propfind_invalid2]="PROPFIND does not parse its body"
  # PROPPATCH stores nothing: dead properties are not kept.
  [propget]="PROPPATCH stores no properties"
  # LOCK hands out a token but holds no lock (enough for Finder and Windows).
  [notowner_modify]="no lock is held"
  [notowner_lock]="no lock is held"
  [cond_put_corrupt_token]="no lock is held, so lock tokens are not checked"
  [lock_shared]="every lock is answered as exclusive"
  [indirect_refresh]="no lock is held, so a refresh finds no active lock"
)

start_server "$WORK/root"
cd "$WORK"
set +e
TESTS="basic copymove props http locks" litmus -k "$DAV_URL" "$DAV_USER" "$DAV_PASS" >"$WORK/litmus.log" 2>&1
set -e
cat "$WORK/litmus.log"

mapfile -t failed < <(grep -oE '[0-9]+\. [a-z_0-9]+\.* FAIL' "$WORK/litmus.log" |
  sed -E 's/^[0-9]+\. ([a-z_0-9]+)\.* FAIL$/\1/' | sort -u)
unexpected=()
for name in "${failed[@]}"; do
  [[ -n "$name" ]] || continue
  if [[ -n "${expected[$name]:-}" ]]; then
    echo "expected failure: $name (${expected[$name]})"
  else
    unexpected+=("$name")
  fi
done
grep -q "summary for \`basic'" "$WORK/litmus.log" || fail "litmus did not run the basic suite"
grep -q "summary for \`copymove'" "$WORK/litmus.log" || fail "litmus did not run the copymove suite"
[[ ${#unexpected[@]} -eq 0 ]] || fail "unexpected litmus failures: ${unexpected[*]}"
echo "litmus: only the listed deviations"
