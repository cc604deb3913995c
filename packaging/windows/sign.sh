#!/usr/bin/env bash
# Signs Windows programs and packages (.exe, .dll, .msi) in place with
# osslsigncode, when a certificate is given:
#
#   QX84R_SIGN_CERT=cert.pem QX84R_SIGN_KEY=key.pem packaging/windows/sign.sh FILE...
#
# QX84R_SIGN_CERT is the code-signing certificate (PEM, with its chain),
# QX84R_SIGN_KEY its private key (PEM), QX84R_SIGN_TIMESTAMP, when set, the
# URL of a time-stamping service. Without QX84R_SIGN_CERT the files stay as
# they are. Each signature is verified against the certificate before the
# signed file replaces the unsigned one; a failure leaves the file unsigned
# and exits 1.
set -euo pipefail

[ -n "${QX84R_SIGN_CERT:-}" ] || exit 0
[ -n "${QX84R_SIGN_KEY:-}" ] || {
    echo "sign.sh: QX84R_SIGN_CERT is set but QX84R_SIGN_KEY is not" >&2
    exit 1
}
command -v osslsigncode >/dev/null || {
    echo "sign.sh: osslsigncode is missing (./dev windows installs it)" >&2
    exit 1
}
timestamp=()
[ -z "${QX84R_SIGN_TIMESTAMP:-}" ] || timestamp=(-t "$QX84R_SIGN_TIMESTAMP")

for file in "$@"; do
    signed=$file.signed
    rm -f "$signed"
    if ! osslsigncode sign -certs "$QX84R_SIGN_CERT" -key "$QX84R_SIGN_KEY" -h sha256 \
        -n qx84r "${timestamp[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
        echo "sign.sh: could not sign $file: $(tail -n 3 "$signed.log")" >&2
        rm -f "$signed" "$signed.log"
        exit 1
    fi
    if ! osslsigncode verify -CAfile "$QX84R_SIGN_CERT" -in "$signed" >"$signed.log" 2>&1; then
        echo "sign.sh: the signature of $file does not verify: $(tail -n 3 "$signed.log")" >&2
        rm -f "$signed" "$signed.log"
        exit 1
    fi
    rm -f "$signed.log"
    mv "$signed" "$file"
done
