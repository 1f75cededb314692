#!/usr/bin/env bash
# Signing, as the build does it when given a certificate (packaging/windows: KRI_SIGN_PKCS12, KRI_SIGN_PASSWORD):
# a throwaway CA and a code-signing certificate of its own, made here with openssl, in a PKCS#12 file with a random
# password; the MSI built signed with them (the build's own MSI command); then
#   - osslsigncode verify accepts the MSI and the .exe inside it against that CA, and rejects the unsigned MSI
#   - the password shows in none of the build's output
#   - the signed .exe, as the MSI holds it, still runs under wine: one click repairs the SQLite demo
#     (e2e/window_e2e_test.sh repair sqlite)
#
#   signing_test.sh UNSIGNED_MSI WINE_RUN PREFIX DEMO_SH TABLES_TXT -- MSI_COMMAND...
#
# MSI_COMMAND is the build's command that builds an MSI of a VERSION, without OUTPUT and STAGE:
# cmake -D... -DVERSION=... -P build_msi.cmake.
set -euo pipefail

usage="usage: signing_test.sh UNSIGNED_MSI WINE_RUN PREFIX DEMO_SH TABLES_TXT -- MSI_COMMAND... -P BUILD_MSI_CMAKE"
UNSIGNED_MSI=${1:?$usage}
WINE_RUN=${2:?$usage}
PREFIX=${3:?$usage}
DEMO_SH=${4:?$usage}
TABLES=${5:?$usage}
[[ ${6:-} == -- ]] || { echo "$usage" >&2; exit 2; }
shift 6
MSI_COMMAND=("$@")

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
session_begin signing
need_tools openssl osslsigncode msiextract
TMP=$SESSION_TMP
umask 077

# --- the throwaway CA and certificate ------------------------------------------------------------------------------
PASSWORD=$(openssl rand -hex 16)
cd "$TMP"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Kri throwaway test CA' \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >openssl.log 2>&1 ||
  fail "openssl could not make the CA: $(tail -3 openssl.log)"
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj '/CN=Kelvarin test signer/O=Kelvarin' \
  >>openssl.log 2>&1 || fail "openssl could not make the signing key"
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem >>openssl.log 2>&1 || fail "openssl could not sign the code-signing certificate"
PASS_FILE=$TMP/pkcs12.pass
printf '%s' "$PASSWORD" >"$PASS_FILE"
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
  -passout "file:$PASS_FILE" >>openssl.log 2>&1 || fail "openssl could not write the PKCS#12 file"

# --- the signed build ----------------------------------------------------------------------------------------------
# The MSI command ends with -P BUILD_MSI_CMAKE; the signing and output definitions go before it.
script=${MSI_COMMAND[-1]}
MSI_COMMAND=("${MSI_COMMAND[@]:0:${#MSI_COMMAND[@]}-2}")
KRI_SIGN_PASSWORD=$PASSWORD "${MSI_COMMAND[@]}" -DOSSLSIGNCODE="$(command -v osslsigncode)" \
  -DSIGN_PKCS12="$TMP/signer.p12" -DOUTPUT="$TMP/signed.msi" -DSTAGE="$TMP/stage" -P "$script" \
  >build.log 2>&1 || fail "the signed build failed: $(tail -5 build.log)"
! grep -qF "$PASSWORD" build.log || fail "the build's output shows the certificate's password"
[[ ! -e $TMP/stage/sign.pass ]] || fail "the build left the password file in its stage"

# --- verified against the CA ---------------------------------------------------------------------------------------
verify() { osslsigncode verify -CAfile "$TMP/ca.pem" -in "$1" >"$TMP/verify.log" 2>&1; }
verify "$TMP/signed.msi" || fail "osslsigncode verify rejects the signed MSI: $(tail -5 "$TMP/verify.log")"
grep -q 'Signature verification: ok' "$TMP/verify.log" || fail "no verified signature on the MSI"
mkdir extracted
msiextract -C extracted "$TMP/signed.msi" >/dev/null || fail "msiextract failed"
EXE=$(find extracted -name KelvarinRepairIndexes.exe | head -n 1)
[[ -n $EXE ]] || fail "no KelvarinRepairIndexes.exe in the signed MSI"
verify "$EXE" || fail "osslsigncode verify rejects the signed .exe: $(tail -5 "$TMP/verify.log")"
grep -q 'Signature verification: ok' "$TMP/verify.log" || fail "no verified signature on the .exe"
! verify "$UNSIGNED_MSI" || fail "osslsigncode verify accepts the unsigned MSI: the check proves nothing"

# --- the signed program still runs -----------------------------------------------------------------------------------
bash "$SESSION_LIB_DIR/../win32/e2e/window_e2e_test.sh" "$TMP/$EXE" "$WINE_RUN" "$PREFIX" "$DEMO_SH" "$TABLES" \
  repair sqlite || fail "the signed program did not repair the demo"
echo "PASS: the MSI and its .exe are signed and verify against the throwaway CA; the signed program runs"
