#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package that package_test.sh built, as a user does (apt-get install
# ./vantrel_*.deb), runs the installed program, and removes the package again. This changes the
# machine, so it runs only as root on a machine of its own: where CI is set (CI services set
# it) or VANTREL_TEST_INSTALLS_PACKAGE=1; elsewhere it says why and reports a skip (77).
#   package_install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
[ -n "${CI:-}" ] || [ "${VANTREL_TEST_INSTALLS_PACKAGE:-}" = 1 ] \
  || skip "not on a machine of its own: set VANTREL_TEST_INSTALLS_PACKAGE=1 (or CI) to install and remove the package here"
installed() { dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q "install ok installed"; }
! installed || skip "a vantrel package is installed already; it is left alone"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

deb=vantrel_${version}_$(dpkg --print-architecture).deb
cd "$build/package"
[ -s "$deb" ] || { echo "FAIL: no $deb here: package_test builds it" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
trap 'apt-get purge -y -qq vantrel >/dev/null 2>&1 || true' EXIT
if ! apt-get install -y -qq --no-install-recommends "./$deb" >"$build/package/apt.log" 2>&1; then
  cat "$build/package/apt.log" >&2
  echo "FAIL: apt-get could not install $deb" >&2
  exit 1
fi
files=$(dpkg-query -L vantrel)

[ "$(dpkg-query -W -f='${Version}' vantrel)" = "$version" ] || fail "the installed version is not $version"
[ "$(command -v vantrel)" = /usr/bin/vantrel ] || fail "vantrel on PATH is '$(command -v vantrel)'"
# Where a user would run them: no display, the program found on PATH.
headless() { (cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"); }
answer=$(headless vantrel --version) || fail "vantrel --version failed"
[ "$answer" = "Vantrel $version" ] || fail "vantrel --version says '$answer'"
# With no MIDI service it says so and exits 3; with a JACK server it lists that server's ports.
rc=0; listing=$(headless env VANTREL_MIDI=jack JACK_DEFAULT_SERVER="vantrel-none-$$" JACK_NO_START_SERVER=1 \
  vantrel --list-ports) || rc=$?
[ "$rc" -eq 3 ] && [[ $listing == "MIDI service: none"* ]] \
  || fail "vantrel --list-ports without a MIDI service exited $rc and printed: $listing"
server="vantrel-package-$$"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 128 >"$build/package/jackd.log" 2>&1 &
jackd_pid=$!
trap 'kill $jackd_pid 2>/dev/null; apt-get purge -y -qq vantrel >/dev/null 2>&1 || true' EXIT
for _ in $(seq 200); do jack_lsp -s "$server" >/dev/null 2>&1 && break; sleep 0.1; done
rc=0; listing=$(headless env VANTREL_MIDI=jack JACK_DEFAULT_SERVER="$server" vantrel --list-ports) || rc=$?
[ "$rc" -eq 0 ] && [[ $listing == "MIDI service: JACK"* ]] && grep -qx "In:" <<<"$listing" \
  && grep -qx "  0  None" <<<"$listing" \
  || fail "vantrel --list-ports on a JACK server exited $rc and printed: $listing ($(cat "$build/package/jackd.log"))"
kill "$jackd_pid"; wait "$jackd_pid" 2>/dev/null || true
# Minimal container images tell dpkg to leave manual pages out.
if grep -qsE '^path-exclude[= ]/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg here leaves manual pages out (path-exclude): the installed page is not checked"
else
  [ "$(man -w vantrel)" = /usr/share/man/man1/vantrel.1.gz ] || fail "man finds '$(man -w vantrel)'"
fi

trap - EXIT
apt-get purge -y -qq vantrel >>"$build/package/apt.log" 2>&1 || fail "apt-get purge vantrel failed"
! installed || fail "vantrel is still installed"
while IFS= read -r path; do
  [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left behind"
done <<<"$files"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "$deb installed, ran (vantrel --version, --list-ports) and was removed"
