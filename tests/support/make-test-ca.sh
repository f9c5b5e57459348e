#!/bin/sh
# Writes a throw-away certificate authority and a server certificate for
# 127.0.0.1 signed by it into DIR: ca.pem, cert.pem, key.pem. Tests and the
# relay stand-in use them; clients trust ca.pem only.
set -eu
dir=${1:?usage: make-test-ca.sh DIR}
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Orbvane test CA" \
  -keyout ca-key.pem -out ca.pem >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout key.pem -out server.csr >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3650 \
  -extfile server.ext -out cert.pem >/dev/null 2>&1
rm -f server.csr server.ext ca.srl
chmod 600 key.pem ca-key.pem
