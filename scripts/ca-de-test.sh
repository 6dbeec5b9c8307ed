#!/bin/sh
# Usage: ca-de-test.sh DOSSIER [rsa]
#
# Makes, in DOSSIER, a certification authority for tests (ca.pem, ca.key) and a
# server certificate it signs for 127.0.0.1 and localhost (serveur.pem,
# serveur.key). Files already there are kept while they still chain and stay
# valid for a day, so running it again costs nothing. The keys are throwaway
# test material: generate them into a build or temporary folder, never into the
# source tree. Keys are ECDSA P-256, or RSA 2048 with "rsa": wine's crypt32
# cannot check an ECDSA signature, so the Windows tests need RSA.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ] || { [ $# -eq 2 ] && [ "$2" != rsa ]; }; then
    echo "usage: $0 DOSSIER [rsa]" >&2
    exit 2
fi
if [ "${2:-}" = rsa ]; then
    cle="-newkey rsa:2048"
    usage="digitalSignature,keyEncipherment"
else
    cle="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
    usage="digitalSignature"
fi
command -v openssl >/dev/null 2>&1 || { echo "$0: openssl introuvable" >&2; exit 1; }

mkdir -p "$1"
cd "$1"
umask 077

encore_valide() {
    [ -s "$1" ] && openssl x509 -in "$1" -noout -checkend 86400 >/dev/null 2>&1
}

if ! encore_valide ca.pem || [ ! -s ca.key ]; then
    # shellcheck disable=SC2086 # $cle is several arguments
    openssl req -x509 -new $cle -nodes \
        -keyout ca.key -out ca.pem -days 3650 -sha256 \
        -subj "/CN=Quillmoor CA de test" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    rm -f serveur.pem
fi

if ! encore_valide serveur.pem || [ ! -s serveur.key ] ||
    ! openssl verify -CAfile ca.pem serveur.pem >/dev/null 2>&1; then
    # shellcheck disable=SC2086
    openssl req -new $cle -nodes \
        -keyout serveur.key -out serveur.csr -subj "/CN=localhost" 2>/dev/null
    cat >serveur.ext <<FIN
basicConstraints=critical,CA:FALSE
keyUsage=critical,$usage
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
FIN
    openssl x509 -req -in serveur.csr -CA ca.pem -CAkey ca.key \
        -set_serial "0x$(openssl rand -hex 16)" -days 825 -sha256 \
        -extfile serveur.ext -out serveur.pem 2>/dev/null
    rm -f serveur.csr serveur.ext
fi

# Only the certificates are public; the server reads its key as the same user.
chmod 644 ca.pem serveur.pem
