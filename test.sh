#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Vantrel and runs its whole test suite: once as built for
# use, then again built with AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzz
# target run for a bounded time; and the MIDI and window tests, where the threads meet, built
# with ThreadSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The sound tests' receiver runs in Node: Debian's, unless a Node.js that brings its own npm is
# there already (Debian's npm cannot be installed beside it).
node_packages=()
command -v node >/dev/null || node_packages+=(nodejs)
command -v npm >/dev/null || node_packages+=(npm)
"$here/scripts/setup.sh" "$here/build" timgm6mb-soundfont "${node_packages[@]}" xvfb xauth x11-utils libx11-dev libxtst-dev openbox xdotool weston sway qt6-wayland \
  pipewire pipewire-jack valgrind clang libclang-rt-14-dev desktop-file-utils appstream man-db groff-base bsdextrautils \
  dpkg-dev binutils lintian qemu-system-x86 linux-image-amd64 busybox-static kmod
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500

echo "== The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz run"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=ON -DVANTREL_SANITIZE=ON -DVANTREL_FUZZ=ON >/dev/null
cmake --build "$here/build-asan" -j"$(nproc)"
cd "$here/build-asan"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --timeout 1500

echo "== The MIDI and window tests under ThreadSanitizer (tests/tsan.supp says what it leaves out)"
tsan_tests=(midi_components_test midi_service_test panel_test jack_output jack_input jack_server jack_window)
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVANTREL_TSAN=ON >/dev/null
cmake --build "$here/build-tsan" -j"$(nproc)" --target "${tsan_tests[@]}"
cd "$here/build-tsan"
ctest --output-on-failure --timeout 1500 -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
