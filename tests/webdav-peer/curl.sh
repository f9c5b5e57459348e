#!/usr/bin/env bash
# curl against the server: credentials, ranges, the end-to-end cipher (the
# body decrypted with the openssl command line), path traversal, and a large
# upload and download with flat server memory.
source "$(dirname "$0")/lib.sh"

root="$WORK/root"
mkdir -p "$root/docs" "$WORK/outside"
seq 1 2000 >"$root/docs/n.txt"
printf 'top secret\n' >"$WORK/outside/secret.txt"
ln -s /etc "$root/etc"
ln -s "$WORK/outside" "$root/out"
start_server "$root"
auth=(-u "$DAV_USER:$DAV_PASS")
code() { curl -s -o /dev/null -w '%{http_code}' "$@"; }

# credentials
[[ "$(code "$DAV_URL/docs/n.txt")" == 401 ]] || fail "no credentials"
[[ "$(code -u "$DAV_USER:wrong" "$DAV_URL/docs/n.txt")" == 401 ]] || fail "wrong password"
[[ "$(curl -s -D - -o /dev/null "$DAV_URL/" | tr -d '\r' | grep -i '^www-authenticate:')" == \
   'www-authenticate: Basic realm="Orbvane Files"' ]] || fail "www-authenticate"

# "--http2" on a plain address offers an upgrade to h2c; the answer comes in
# HTTP/1.1 and the next request goes over the same connection
out=$(timeout 20 curl -s --http2 "${auth[@]}" -o /dev/null -w '%{http_code} %{num_connects}\n' "$DAV_URL/docs/n.txt" \
  -o /dev/null "$DAV_URL/docs/n.txt")
[[ "$out" == $'200 1\n200 0' ]] || fail "second request after an h2c upgrade offer: $out"

# ranges
[[ "$(curl -s "${auth[@]}" -r 0-4 "$DAV_URL/docs/n.txt")" == "$(head -c 5 "$root/docs/n.txt")" ]] || fail "range 0-4"
[[ "$(curl -s "${auth[@]}" -H 'Range: bytes=-5' "$DAV_URL/docs/n.txt" | od -c)" == \
   "$(tail -c 5 "$root/docs/n.txt" | od -c)" ]] || fail "suffix range"
[[ "$(code "${auth[@]}" -H 'Range: bytes=9-3' "$DAV_URL/docs/n.txt")" == 416 ]] || fail "backwards range"
size=$(stat -c %s "$root/docs/n.txt")
[[ "$(curl -s "${auth[@]}" -r 100- -D - -o /dev/null "$DAV_URL/docs/n.txt" | tr -d '\r' | grep -i '^content-range:')" == \
   "content-range: bytes 100-$((size - 1))/$size" ]] || fail "open-ended range"

# the end-to-end cipher, checked with openssl alone
key=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "key:$DAV_PASS" -kdfopt salt:qubrel-kt-w9x3 \
  -kdfopt info:orbvane-e2e-v1 HKDF | tr -d ':\n')
decrypt() {
  local message="$1"
  openssl enc -d -aes-256-ctr -K "$key" -iv "$(head -c 16 "$message" | od -An -tx1 | tr -d ' \n')" \
    -in <(tail -c +17 "$message")
}
curl -s "${auth[@]}" "$DAV_URL/docs/n.txt?enc=1" -o "$WORK/enc.bin"
[[ $(stat -c %s "$WORK/enc.bin") -eq $((size + 16)) ]] || fail "encrypted length"
decrypt "$WORK/enc.bin" | cmp - "$root/docs/n.txt" || fail "encrypted body does not decrypt"
curl -s "${auth[@]}" -r 1000-1099 "$DAV_URL/docs/n.txt?enc=1" -o "$WORK/encr.bin"
decrypt "$WORK/encr.bin" | cmp - <(tail -c +1001 "$root/docs/n.txt" | head -c 100) || fail "encrypted range"
openssl rand 300000 >"$WORK/plain.bin"
openssl rand 16 >"$WORK/up.enc"
openssl enc -aes-256-ctr -K "$key" -iv "$(od -An -tx1 "$WORK/up.enc" | tr -d ' \n')" -in "$WORK/plain.bin" >>"$WORK/up.enc"
[[ "$(code "${auth[@]}" -T "$WORK/up.enc" "$DAV_URL/docs/up.bin?enc=1")" == 201 ]] || fail "encrypted upload"
cmp "$WORK/plain.bin" "$root/docs/up.bin" || fail "encrypted upload not decrypted on disk"

# traversal and links never reach outside the root
for target in "/../../../../etc/passwd" "/%2e%2e/%2e%2e/%2e%2e/etc/passwd" "/docs/..%2f..%2f..%2fetc%2fpasswd" \
  "/etc/passwd" "/out/secret.txt" "/%2e%2e%2f%2e%2e%2fetc/passwd"; do
  body=$(curl -s --path-as-is "${auth[@]}" "$DAV_URL$target")
  [[ "$body" != *root:* && "$body" != *"top secret"* ]] || fail "traversal through $target"
done
[[ "$(code "${auth[@]}" -T "$WORK/plain.bin" "$DAV_URL/out/planted.txt")" == 403 ]] || fail "upload through a link"
[[ ! -e "$WORK/outside/planted.txt" ]] || fail "file planted outside"

# a large file both ways: identical SHA-256, memory stays flat
mib=${ORBVANE_LARGE_MIB:-1024}
head -c $((mib * 1024 * 1024)) /dev/urandom >"$WORK/large.bin"
before=$(server_peak_kib)
curl -s --fail "${auth[@]}" -T "$WORK/large.bin" "$DAV_URL/large.bin" >/dev/null || fail "large upload"
curl -s --fail "${auth[@]}" "$DAV_URL/large.bin" -o "$WORK/large.back" || fail "large download"
after=$(server_peak_kib)
want=$(sha256sum <"$WORK/large.bin" | cut -d' ' -f1)
[[ "$(sha256sum <"$root/large.bin" | cut -d' ' -f1)" == "$want" ]] || fail "uploaded SHA-256 differs"
[[ "$(sha256sum <"$WORK/large.back" | cut -d' ' -f1)" == "$want" ]] || fail "downloaded SHA-256 differs"
echo "large file: $mib MiB, server peak memory $before KiB before, $after KiB after"
[[ $((after - before)) -lt 32768 ]] || fail "server memory grew by $((after - before)) KiB"
echo "curl: all checks passed"
