#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the MIDI file reader's npm package into DIR (the build tree) from the committed lock,
# once: npm's cache and settings stay in DIR too.
#   install_reader.sh SOURCE_DIR DIR
set -euo pipefail
source=$1 dir=$2
mkdir -p "$dir"
if cmp -s "$source/package-lock.json" "$dir/package-lock.json" && [ -f "$dir/node_modules/midi-file/package.json" ]; then
  exit 0
fi
cp "$source/package.json" "$source/package-lock.json" "$dir/"
cd "$dir"
export npm_config_cache=$dir/npm-cache npm_config_userconfig=$dir/user-npmrc npm_config_globalconfig=$dir/global-npmrc
npm ci --no-audit --no-fund --ignore-scripts
