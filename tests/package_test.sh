#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it with dpkg-deb and lintian: its control
# fields, that it holds exactly the files that `cmake --install` puts in place, its programs
# stripped and running from where it unpacks them, its changelog at this version, and no error
# of lintian's. Leaves it in BUILD_DIR/package for package_install_test.sh.
#   package_test.sh CPACK CMAKE BUILD_DIR VERSION SUMMARY
set -euo pipefail
cpack=$1 cmake=$2 build=$3 version=$4 summary=$5

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$build/package
rm -rf "$out"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
architecture=$(dpkg --print-architecture)
deb=$out/vantrel_${version}_$architecture.deb
if [ ! -s "$deb" ]; then
  echo "FAIL: no ${deb##*/}; cpack made: $(ls "$out")" >&2
  exit 1
fi

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Description | head -n1)" = "$summary" ] || fail "the package's summary is '$(field Description | head -n1)'"
# Qt's platform plugins for Wayland and others.
[ "$(field Recommends)" = "qt6-wayland, qt6-qpa-plugins" ] || fail "Recommends is '$(field Recommends)'"
# Computed by dpkg-shlibdeps: each library the program links, with the least version it needs.
depends=$(field Depends)
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libasound2; do
  [[ ", $depends" == *", $package ("* ]] || fail "Depends lacks $package: $depends"
done

# The same files as an installation under /usr.
DESTDIR=$work/installed "$cmake" --install "$build" --prefix /usr >/dev/null
(cd "$work/installed" && find . ! -type d | sort) >"$work/installed.list"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/packaged.list"
diff "$work/installed.list" "$work/packaged.list" >&2 \
  || fail "the package's files (+) are not those cmake --install puts in place (-)"

dpkg-deb --extract "$deb" "$work/unpacked"
while IFS= read -r -d '' file; do
  readelf --file-header "$file" >/dev/null 2>&1 || continue
  if readelf --sections "$file" | grep -qE '\.debug_|\.symtab'; then
    fail "${file#"$work/unpacked"} is not stripped"
  fi
done < <(find "$work/unpacked" -type f -print0)
changelog=$(zcat "$work/unpacked/usr/share/doc/vantrel/changelog.gz" 2>/dev/null | head -n1)
[[ $changelog == "vantrel ($version) "* ]] || fail "the changelog's newest entry is '$changelog', not $version"

# Debian's own checks: no errors (packaging/README.md says which warnings are kept, and why).
if ! report=$(lintian --fail-on error "$deb" 2>&1); then
  fail "lintian reports errors:
$report"
fi
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/usr/bin/vantrel" --version) || true
[ "$answer" = "Vantrel $version" ] || fail "the packaged vantrel --version says '$answer'"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "${deb##*/}: $(wc -l <"$work/packaged.list") files; Depends: $depends"
echo "lintian: $(grep -c '^W:' <<<"$report") warnings, no errors"
