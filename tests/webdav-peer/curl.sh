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

# a plain file leaves from the kernel's cache straight to the socket: HEAD,
# revalidation, ranges and whole answers over one kept-alive connection, a
# client that leaves in the middle, and a file cut short under a running
# answer (the connection breaks before the announced length)
head -c $((48 * 1024 * 1024)) /dev/urandom >"$root/cache.bin"
csize=$(stat -c %s "$root/cache.bin")
etag=$(curl -s -I "${auth[@]}" "$DAV_URL/cache.bin" | tr -d '\r' | sed -n 's/^etag: //Ip')
[[ -n "$etag" ]] || fail "no ETag on HEAD"
each=(-w '%{http_code} %{num_connects} %{size_download}\n' "${auth[@]}")
out=$(curl -s "${each[@]}" -o "$WORK/c1" "$DAV_URL/cache.bin" \
  --next "${each[@]}" -I -o /dev/null "$DAV_URL/cache.bin" \
  --next "${each[@]}" -o /dev/null -H "If-None-Match: $etag" "$DAV_URL/cache.bin" \
  --next "${each[@]}" -o "$WORK/c3" -r 5000000-15000000 "$DAV_URL/cache.bin" \
  --next "${each[@]}" -o "$WORK/c4" "$DAV_URL/docs/n.txt")
[[ "$out" == "200 1 $csize"$'\n'"200 0 0"$'\n'"304 0 0"$'\n'"206 0 10000001"$'\n'"200 0 $size" ]] ||
  fail "kept-alive answers: $out"
cmp "$WORK/c1" "$root/cache.bin" || fail "whole answer differs"
cmp "$WORK/c3" <(tail -c +5000001 "$root/cache.bin" | head -c 10000001) || fail "range differs"
cmp "$WORK/c4" "$root/docs/n.txt" || fail "small answer after the large ones differs"
for _ in 1 2 3; do
  timeout 20 curl -s "${auth[@]}" --limit-rate 1M --max-time 1 -o /dev/null "$DAV_URL/cache.bin" || true
done
[[ "$(curl -s "${auth[@]}" "$DAV_URL/docs/n.txt" | cmp - "$root/docs/n.txt" && echo same)" == same ]] ||
  fail "served nothing after clients left"
rm -f "$WORK/cut.bin"
curl -s "${auth[@]}" --limit-rate 4M "$DAV_URL/cache.bin" -o "$WORK/cut.bin" &
reader=$!
for _ in $(seq 1 100); do [[ $(stat -c %s "$WORK/cut.bin" 2>/dev/null || echo 0) -gt 1048576 ]] && break; sleep 0.1; done
cp "$root/cache.bin" "$WORK/cache.orig"
truncate -s 2M "$root/cache.bin"
status=0
wait "$reader" || status=$?
[[ $status -ne 0 ]] || fail "an answer cut short by the file ended as if whole"
got=$(stat -c %s "$WORK/cut.bin")
[[ $got -lt $csize ]] || fail "the whole file came after it was cut"
# Past the new end, bytes the kernel still held for the socket refer to the
# file's pages, which the cut may have cleared: only those before it count.
cmp -n "$((got < 2097152 ? got : 2097152))" "$WORK/cut.bin" "$WORK/cache.orig" || fail "bytes that are not the file's came"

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
