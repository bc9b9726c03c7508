#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and runs its whole test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" "$here/build" xvfb xauth
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500
