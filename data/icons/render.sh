#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the PNG icons beside this script from vantrel.svg; run it after changing the drawing
# and commit the results with it (the build then needs no SVG renderer).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" vantrel.svg --output "$size.png"
done
