#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a fresh prefix, stripped as the README says, and checks that a
# desktop finds Vantrel there: the program without its debugging information, its manual page,
# its launcher entry, its AppStream description and its icons, each accepted by its checker;
# and that the installed program loads its JACK module from there, and libjack only through it.
#   install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake=$1 build=$2 version=$3
id=org.orbelin.Vantrel

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -x "$prefix/bin/vantrel" ] || fail "bin/vantrel is missing or not executable"
if [ -x "$prefix/bin/vantrel" ] && readelf --sections "$prefix/bin/vantrel" | grep -qE '\.debug_|\.symtab'; then
  fail "bin/vantrel still carries debugging information or symbols"
fi
manual=$prefix/share/man/man1/vantrel.1.gz
for file in "$manual" "$desktop" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -s "$file" ] || fail "${file#"$prefix"/} is missing"
done

# The ALSA module: once, beside the JACK module; the program does not link libasound itself.
alsa_modules=$(find "$prefix" -name vantrel-alsa.so)
if [[ "$alsa_modules" != "$prefix"/lib*/vantrel/vantrel-alsa.so ]]; then
  fail "the ALSA module is not in <prefix>/lib.../vantrel/ once: '$alsa_modules'"
elif readelf -d "$prefix/bin/vantrel" | grep -E 'NEEDED.*libasound'; then
  fail "bin/vantrel links libasound itself"
fi

# The JACK module: once, in the library folder, and what the program loads when JACK is chosen.
# The program does not link libjack itself.
modules=$(find "$prefix" -name vantrel-jack.so)
if [[ "$modules" != "$prefix"/lib*/vantrel/vantrel-jack.so ]]; then
  fail "the JACK module is not in <prefix>/lib.../vantrel/ once: '$modules'"
elif readelf -d "$prefix/bin/vantrel" | grep -E 'NEEDED.*(libjack|libdb)'; then
  fail "bin/vantrel links libjack or libdb itself"
else
  # No JACK server of that name runs: the module and libjack load, the client opening fails.
  VANTREL_MIDI=jack JACK_DEFAULT_SERVER=vantrel-install-test-$$ QT_QPA_PLATFORM=offscreen \
    HOME=$prefix XDG_CONFIG_HOME=$prefix/config "$prefix/bin/vantrel" >"$prefix/vantrel.log" 2>&1 &
  program=$!
  loaded=
  for _ in $(seq 300); do
    if grep -qF "$modules" "/proc/$program/maps" 2>/dev/null; then
      loaded=yes
      break
    fi
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null || true
  [ -n "$loaded" ] || fail "the installed program did not load $modules: $(cat "$prefix/vantrel.log")"
fi

# Each PNG must be as large as the folder it sits in says: its width and height are the
# big-endian numbers at bytes 16 and 20.
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  if [ ! -s "$png" ]; then
    fail "${png#"$prefix"/} is missing"
    continue
  fi
  dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
  [ "$dimensions" = "${size}x$size" ] || fail "${png#"$prefix"/} is $dimensions"
done

if [ -s "$manual" ]; then
  warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings reports on the installed page: $warnings"
fi

if [ -s "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(entry Exec)" = vantrel ] || fail "Exec is '$(entry Exec)', not the installed vantrel"
  [ "$(entry Icon)" = "$id" ] || fail "Icon is '$(entry Icon)', not $id"
  for category in AudioVideo Audio Midi; do
    [[ ";$(entry Categories)" == *";$category;"* ]] || fail "Categories lack $category"
  done
fi

if [ -s "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
  # The tree as a software centre reads it: the metainfo with its launcher entry and icons.
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed tree"
  grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "Installed and valid in $prefix"
