#!/usr/bin/env bash
# Signing, the three ways the build supports (packaging/windows), with a throwaway CA and a code-signing certificate
# of its own, made here with openssl, in a PKCS#12 file with a random password:
#   - the build's own route (KRI_SIGN_PKCS12, KRI_SIGN_PASSWORD): osslsigncode verify accepts the MSI and the .exe
#     inside it against that CA, and rejects the unsigned MSI; the password shows in none of the build's output; the
#     signed .exe, as the MSI holds it, still runs under wine: one click repairs the SQLite demo
#     (e2e/window_e2e_test.sh repair sqlite)
#   - the organisation's own command (KRI_SIGN_COMMAND), here osslsigncode with a PKCS#11 URI-like key name that
#     holds a semicolon and a space: run once on the .exe before it is packed and once on the MSI, both of which
#     then verify; a command that signs nothing fails the build
#   - an .exe signed after its build, then packed: the MSI holds it byte for byte, still verifying (never stripped)
#
#   signing_test.sh UNSIGNED_MSI WINE_RUN PREFIX DEMO_SH TABLES_TXT -- MSI_COMMAND...
#
# MSI_COMMAND is the build's command that builds an MSI of a VERSION, without OUTPUT and STAGE:
# cmake -D... -DVERSION=... -P build_msi.cmake.
set -euo pipefail

usage="usage: signing_test.sh UNSIGNED_MSI WINE_RUN PREFIX DEMO_SH TABLES_TXT -- MSI_COMMAND... -P BUILD_MSI_CMAKE"
# shellcheck source=../lib/args.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/args.sh"
take_args "$usage" UNSIGNED_MSI WINE_RUN PREFIX DEMO_SH TABLES -- "$@"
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

# --- the organisation's own signing command -------------------------------------------------------------------------
# The key file's name has a semicolon and a space, as a PKCS#11 URI or a Windows path may: they must reach the command
# as one argument. The command logs each file it is given, so the test sees what was signed.
mkdir "key dir;x"
cp signer.key "key dir;x/signer;key.pem"
cat >sign-hook.sh <<'EOF_HOOK'
#!/usr/bin/env bash
set -euo pipefail
key=$1 certs=$2 in=$3 out=$4
printf '%s\n' "$(basename "$in")" >>"${SIGN_LOG:?}"
osslsigncode sign -certs "$certs" -key "$key" -h sha256 -n "Repair indexes" -in "$in" -out "$out" >/dev/null
EOF_HOOK
cat signer.pem ca.pem >chain.pem
printf '%s\n' "bash '$TMP/sign-hook.sh' '$TMP/key dir;x/signer;key.pem' '$TMP/chain.pem' <FILE> <SIGNED>" >sign-command.txt
SIGN_LOG=$TMP/hook.log "${MSI_COMMAND[@]}" -DSIGN_COMMAND_FILE="$TMP/sign-command.txt" -DOUTPUT="$TMP/hook.msi" \
  -DSTAGE="$TMP/hook-stage" -P "$script" >hook-build.log 2>&1 || fail "the build with a signing command failed: $(tail -5 hook-build.log)"
[[ $(cat hook.log) == $'KelvarinRepairIndexes.exe\npackage.msi' ]] ||
  fail "the signing command was run on: $(xargs <hook.log), expected the .exe, then the MSI"
verify "$TMP/hook.msi" || fail "osslsigncode verify rejects the MSI the command signed: $(tail -5 "$TMP/verify.log")"
mkdir hook-extracted
msiextract -C hook-extracted "$TMP/hook.msi" >/dev/null || fail "msiextract failed on the MSI the command signed"
HOOK_EXE=$(find hook-extracted -name KelvarinRepairIndexes.exe | head -n 1)
verify "$HOOK_EXE" || fail "osslsigncode verify rejects the .exe the command signed: $(tail -5 "$TMP/verify.log")"
# A command that succeeds without signing: the build stops rather than ship an unsigned file.
printf '%s\n' 'true' >sign-nothing.txt
if "${MSI_COMMAND[@]}" -DSIGN_COMMAND_FILE="$TMP/sign-nothing.txt" -DOUTPUT="$TMP/nothing.msi" \
  -DSTAGE="$TMP/nothing-stage" -P "$script" >nothing-build.log 2>&1; then
  fail "a signing command that signed nothing passed the build"
fi
grep -q 'carries no signature' nothing-build.log || fail "no clear message: $(tail -3 nothing-build.log)"
[[ ! -e $TMP/nothing.msi ]] || fail "the build wrote an MSI although its signing signed nothing"

# --- an .exe signed after its build ----------------------------------------------------------------------------------
# The .exe the unsigned MSI holds (stripped), signed here as an organisation would after the build, then packed.
mkdir unsigned-extracted
msiextract -C unsigned-extracted "$UNSIGNED_MSI" >/dev/null || fail "msiextract failed on the unsigned MSI"
mkdir presigned
osslsigncode sign -certs chain.pem -key signer.key -h sha256 -in "$(find unsigned-extracted -name '*.exe')" \
  -out presigned/KelvarinRepairIndexes.exe >/dev/null || fail "osslsigncode could not sign the .exe"
"${MSI_COMMAND[@]}" -DEXE="$TMP/presigned/KelvarinRepairIndexes.exe" -DOUTPUT="$TMP/presigned.msi" -DSTAGE="$TMP/presigned-stage" \
  -P "$script" >presigned-build.log 2>&1 || fail "the MSI of a signed .exe failed: $(tail -5 presigned-build.log)"
mkdir presigned-extracted
msiextract -C presigned-extracted "$TMP/presigned.msi" >/dev/null || fail "msiextract failed on the MSI of a signed .exe"
PRESIGNED_EXE=$(find presigned-extracted -name KelvarinRepairIndexes.exe | head -n 1)
cmp -s presigned/KelvarinRepairIndexes.exe "$PRESIGNED_EXE" || fail "the MSI does not hold the signed .exe as it was given"
verify "$PRESIGNED_EXE" || fail "the signed .exe no longer verifies inside the MSI: $(tail -5 "$TMP/verify.log")"

# --- the signed program still runs -----------------------------------------------------------------------------------
bash "$SESSION_LIB_DIR/../win32/e2e/window_e2e_test.sh" "$TMP/$EXE" "$WINE_RUN" "$PREFIX" "$DEMO_SH" "$TABLES" \
  repair sqlite || fail "the signed program did not repair the demo"
echo "PASS: the MSI and its .exe, signed with a PKCS#12 file or by a signing command, verify against the throwaway" \
  "CA; a signed .exe is packed as it is; the signed program runs"
