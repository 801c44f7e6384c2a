#!/usr/bin/env bash
# End to end on this host: the release workflow of docs/ci.md. The script
# takes the workflow's YAML block from the page and runs the shell of each
# of its `run: |` steps in order, as the runner would (bash, -e and
# pipefail, plus -u), in a workspace holding examples/hello with its
# zki.toml at the top, with the variables the workflow's env and GitHub set
# and a throw-away certificate and key in the two secrets. Two steps are
# replaced: the one that installs zki from the released .deb (zki comes from
# the native build tree, put on PATH) and the one that attaches the package
# to the release (it runs against a stand-in gh that records its arguments).
# The signed package must verify with osslsigncode, be refused once one
# byte of it changes, hold the example's files, and the signing files must
# be gone from the runner's temporary directory.
# Needs openssl, osslsigncode and the x86 Windows stubs (a native build
# configured with ZKI_WINDOWS_BUILD_DIR). With CI=true anything missing is a
# failure; elsewhere the test is skipped with a loud message.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/setup.sh"

require_tools "the release workflow of docs/ci.md" openssl osslsigncode base64
require_built "$zki"
windows=${ZKI_WINDOWS_X86_BUILD_DIR:-}
if [[ -z $windows || ! -f $windows/programs/launcher/launcher.exe || ! -f $windows/programs/installer/VXInstall.exe ]]; then
    if [[ ${CI:-} == true ]]; then
        echo "FAIL: no x86 Windows stubs (ZKI_WINDOWS_X86_BUILD_DIR='$windows')" >&2
        exit 1
    fi
    echo "######## SKIPPED: the release workflow of docs/ci.md: no x86 Windows build (ZKI_WINDOWS_BUILD_DIR) ########" >&2
    exit 0
fi

scratch=$(mktemp -d "$bin/e2e-release-workflow.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
steps=$scratch/steps
keys=$scratch/keys
workspace=$scratch/workspace
tools=$scratch/bin
mkdir -p "$steps" "$keys" "$tools" "$scratch/runner-temp"
cp -R "$src/examples/hello" "$workspace"

# 1. The workflow's steps. The YAML block is the first ```yaml fence of the
# page; each `run: |` block becomes steps/NN.sh (its indentation removed)
# and a line "NN<TAB>step name" in steps/index.
awk -v dir="$steps" '
    /^```yaml$/ && !done { inyaml = 1; next }
    inyaml && /^```$/ { inyaml = 0; done = 1; next }
    !inyaml { next }
    {
        if (inrun) {
            match($0, /^ */)
            if ($0 ~ /^ *$/ || RLENGTH > runindent) {
                if (cut < 0 && $0 !~ /^ *$/) cut = RLENGTH
                print (cut < 0 ? "" : substr($0, cut + 1)) > file
                next
            }
            inrun = 0
            close(file)
        }
        if ($0 ~ /^ *- (name|uses):/) {
            name = $0
            sub(/^ *- (name|uses): */, "", name)
        }
        if ($0 ~ /^ *run: \|$/) {
            match($0, /^ */)
            runindent = RLENGTH
            cut = -1
            n++
            file = sprintf("%s/%02d.sh", dir, n)
            printf "%02d\t%s\n", n, name > (dir "/index")
            printf "" > file
            inrun = 1
        }
    }
' "$src/docs/ci.md"
[[ -s $steps/index ]] && pass "the workflow in docs/ci.md has $(wc -l <"$steps/index") run steps" \
    || { fail "no run steps found in the YAML block of docs/ci.md"; finish_checks ""; }

install_step="Install zki and osslsigncode"
upload_step="Attach the package to the release"
for name in "$install_step" "$upload_step" "Sign the package" "Verify the signature"; do
    cut -f2 "$steps/index" | grep -qxF "$name" && pass "the workflow has the step \"$name\"" \
        || fail "the workflow has no step \"$name\" (steps: $(cut -f2 "$steps/index" | paste -sd,))"
done
[[ $failures -eq 0 ]] || finish_checks ""

# 2. A throw-away certificate and key, as the two secrets hold them.
if ! openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test \
        -keyout "$keys/key.pem" -out "$keys/cert.pem" >"$scratch/openssl.log" 2>&1; then
    fail "openssl could not make the certificate: $(cat "$scratch/openssl.log")"
    finish_checks ""
fi

# 3. What GitHub and the workflow's env set, and the secrets.
tag=v1.2.3-e2e
package=dist/hello-$tag-setup.exe
export RUNNER_TEMP=$scratch/runner-temp GITHUB_REF_NAME=$tag GH_REPO=example/hello GH_TOKEN=not-a-token
export ZKI_CONFIG=zki.toml PACKAGE=$package SIGN_NAME=Hello TIMESTAMP_URL=
export VERIFY_CA_FILE=$keys/cert.pem
SIGNING_CERT_BASE64=$(base64 -w0 "$keys/cert.pem")
SIGNING_KEY_BASE64=$(base64 -w0 "$keys/key.pem")
export SIGNING_CERT_BASE64 SIGNING_KEY_BASE64

# In place of the install step: the native build's zki (which finds the
# Windows stubs of the build it was configured with). In place of gh: a
# stand-in that records each call; `gh release view` answers "no release".
ln -s "$zki" "$tools/zki"
cat >"$tools/gh" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >> "$scratch/gh.log"
[[ "\$1 \$2" == "release view" ]] && exit 1
exit 0
EOF
chmod +x "$tools/gh"
export PATH=$tools:$PATH
: >"$scratch/gh.log"

# 4. The steps in order, each in the workspace as the runner runs them.
while IFS=$'\t' read -r number name; do
    if [[ $name == "$install_step" ]]; then
        grep -q 'ZKI_DEB_URL' "$steps/$number.sh" && pass "step \"$name\" replaced by the build tree's zki" \
            || fail "step \"$name\" does not download the .deb from ZKI_DEB_URL"
        continue
    fi
    if (cd "$workspace" && bash --noprofile --norc -euo pipefail "$steps/$number.sh") \
            >"$scratch/step-$number.log" 2>&1; then
        pass "step \"$name\" succeeded"
    else
        fail "step \"$name\" failed: $(cat "$scratch/step-$number.log")"
        finish_checks ""
    fi
done <"$steps/index"

# 5. The signed package.
signed=$workspace/$package
[[ -f $signed ]] && pass "the workflow wrote $package" || { fail "no $package"; finish_checks ""; }
osslsigncode verify -CAfile "$keys/cert.pem" -in "$signed" >"$scratch/verify.log" 2>&1 \
    && pass "osslsigncode verifies the signed package" || fail "osslsigncode verify: $(cat "$scratch/verify.log")"
"$zki" info --test "$signed" >"$scratch/info.txt" 2>&1 \
    && pass "zki info --test accepts the signed package" || fail "zki info --test: $(cat "$scratch/info.txt")"
grep -q '^  signature: Authenticode, [0-9]* bytes' "$scratch/info.txt" \
    && pass "zki info shows the signature" || fail "no signature line in: $(cat "$scratch/info.txt")"
grep -qx '  name  *"Hello"' "$scratch/info.txt" && grep -qx '  target  *"%ProgramFiles%\\Hello"' "$scratch/info.txt" \
    && pass "the package was built from zki.toml" || fail "manifest not from zki.toml: $(cat "$scratch/info.txt")"
mkdir "$scratch/extracted"
"$zki" extract -q -C "$scratch/extracted" "$signed" >"$scratch/extract.log" 2>&1 \
    || fail "zki extract: $(cat "$scratch/extract.log")"
if diff -r --exclude=zki.toml "$src/examples/hello" "$scratch/extracted" >"$scratch/diff" 2>&1; then
    pass "the package holds the example's files byte for byte"
else
    fail "the package's files differ: $(cat "$scratch/diff")"
fi

# The verification above can fail: one byte inside archive 2 changes.
damaged=$scratch/damaged-setup.exe
cp "$signed" "$damaged"
n2_line=$(grep 'archive 2 size N2' "$scratch/info.txt")
n2=$(sed -E 's/.*N2 +([0-9]+) .*/\1/' <<<"$n2_line")
a2=$(sed -E 's/.*at offset ([0-9]+)\)/\1/' <<<"$n2_line")
flip_byte "$damaged" $((a2 + n2 - 20))
osslsigncode verify -CAfile "$keys/cert.pem" -in "$damaged" >"$scratch/verify2.log" 2>&1 \
    && fail "osslsigncode verifies a changed package" || pass "osslsigncode refuses the package with one byte changed"

# 6. No key material left in the runner's temporary directory.
key_line=$(sed -n 2p "$keys/key.pem")
if grep -rqF -- "$key_line" "$RUNNER_TEMP" || [[ -e $RUNNER_TEMP/signing ]]; then
    fail "signing files left in RUNNER_TEMP: $(find "$RUNNER_TEMP")"
else
    pass "the signing files are removed from RUNNER_TEMP"
fi

# 7. The release: created for the tag, then the signed package uploaded.
grep -qxF "release create $tag --verify-tag --title $tag --notes " "$scratch/gh.log" \
    && pass "gh creates the tag's release" || fail "no gh release create in: $(cat "$scratch/gh.log")"
grep -qxF "release upload $tag $package --clobber" "$scratch/gh.log" \
    && pass "gh uploads the signed package to the release" || fail "no gh release upload of $package in: $(cat "$scratch/gh.log")"

finish_checks "the release workflow of docs/ci.md builds, signs and verifies the package"
