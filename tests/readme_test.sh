#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's commands as a new user runs them, in its order, in a fresh clone of this
# repository's last commit: run.sh's build (without a desktop, so it stops once built), the
# install into the home folder, the Debian package. The commands are taken from the README
# itself, so that the next change of either is caught. Prints how long each took.
#   readme_test.sh SOURCE_DIR
set -uo pipefail
source=$1
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || skip "$source is not a git repository to clone"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$source" "$work/vantrel" || fail "git clone $source failed"
cd "$work/vantrel"
echo "In a clone of $(git log -1 --format='%h %s' | cut -c1-72)"

# The README's own lines: the commands in its indented code blocks, those run with sudo left out
# (the test does not change the machine).
mapfile -t commands < <(sed -n -E 's/^    ((bash run\.sh|cmake --install build|cpack) .*|bash run\.sh)$/\1/p' README.md)
kinds=$(printf '%s\n' "${commands[@]}" | awk '{ print $1 == "bash" ? "build" : $1 == "cmake" ? "install" : "package" }' | paste -sd' ')
[ "$kinds" = "build install package" ] || fail "the README's commands are not one build, one install and one package, in that order: $kinds
$(printf '    %s\n' "${commands[@]}")"

# A home of its own, so that "~/.local" is in the work folder; no desktop.
export HOME=$work/home
mkdir -p "$HOME"
run() { # COMMAND: runs it as the README writes it; its output goes to the log
  echo "\$ $1" >>"$work/log"
  local start=$SECONDS status=0
  env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$1" >>"$work/log" 2>&1 || status=$?
  echo "$1: $((SECONDS - start)) s (exit status $status)"
  return "$status"
}
show_log() { tail -n 40 "$work/log" | sed 's/^/    /' >&2; }

# run.sh builds, then says that it cannot start without a desktop.
run "${commands[0]}"
grep -q "Vantrel is built" "$work/log" || { show_log; fail "run.sh did not build Vantrel"; }
[ ! -e build/tests ] && [ ! -e build/bench ] || fail "run.sh's build set up the tests or benchmarks too"

run "${commands[1]}" || { show_log; fail "the install failed"; }
prefix=$HOME/.local
for file in bin/vantrel share/man/man1/vantrel.1.gz share/applications/org.orbelin.Vantrel.desktop \
            share/doc/vantrel/copyright share/icons/hicolor/256x256/apps/org.orbelin.Vantrel.png; do
  [ -s "$prefix/$file" ] || fail "the install left out $file"
done
compgen -G "$prefix/lib*/vantrel/vantrel-jack.so" >/dev/null || fail "the install left out the JACK module"
compgen -G "$prefix/lib*/vantrel/vantrel-alsa.so" >/dev/null || fail "the install left out the ALSA module"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/vantrel" --version 2>&1)
[[ $version == "Vantrel "* ]] || fail "the installed vantrel --version says '$version'"

run "${commands[2]}" || { show_log; fail "the package was not built"; }
compgen -G "build/package/vantrel_*.deb" >/dev/null || { show_log; fail "no build/package/vantrel_*.deb"; }
[ ! -e build/tests ] || fail "the package's build set up the tests"
echo "PASS: $(ls build/package/*.deb | xargs -n1 basename)"
