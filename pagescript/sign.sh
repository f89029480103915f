#!/usr/bin/env bash
# Signs a page script for Pontuaro's download check.
#   pagescript/sign.sh KEY.pem FILE
# KEY.pem is the shop's Ed25519 private key (make one with
#   openssl genpkey -algorithm ed25519 -out KEY.pem
# and keep it off the shop's machines). Writes FILE.sig, the detached Ed25519 signature of the
# exact bytes of FILE in Base64 on one line, and prints the raw 32-byte public key in Base64:
# the value to configure in ConfTParlo.ini so that Pontuaro accepts the downloaded script.
set -euo pipefail

if [ "$#" -ne 2 ]; then
    echo "usage: $0 KEY.pem FILE" >&2
    exit 2
fi
key=$1
file=$2
[ -r "$key" ] || { echo "cannot read the key $key" >&2; exit 1; }
[ -r "$file" ] || { echo "cannot read the file $file" >&2; exit 1; }
if ! openssl pkey -in "$key" -noout -text 2>/dev/null | head -n 1 | grep -q 'ED25519'; then
    echo "$key is not an Ed25519 private key" >&2
    exit 1
fi

signature=$(mktemp)
trap 'rm -f "$signature"' EXIT
openssl pkeyutl -sign -inkey "$key" -rawin -in "$file" -out "$signature"
{ openssl base64 -A -in "$signature"; echo; } >"$file.sig"

# The DER form of an Ed25519 public key ends with the 32 raw key bytes.
openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | openssl base64 -A
echo
