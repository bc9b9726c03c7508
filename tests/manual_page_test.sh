#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page as man shows it: groff has no warning about it, whatis and apropos can read
# its NAME line, it carries the program's version and documents every option that --help lists.
#   manual_page_test.sh PAGE PROGRAM VERSION
set -euo pipefail
page=$1 program=$2 version=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings reports: $warnings"

whatis=$(lexgrog "$page" || true)
[[ $whatis == *': "vantrel - '?* ]] || fail "whatis cannot read the NAME line: $whatis"

title=$(zcat -f "$page" | grep '^\.TH ')
[[ $title == *"\"Vantrel $version\""* ]] || fail "the title line does not carry version $version: $title"

text=$(MANWIDTH=80 man -E ascii -l "$page" 2>/dev/null | col -b)
options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)
[ -n "$options" ] || fail "$program --help lists no options"
for option in $options; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "the page does not document $option"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "MIDI SERVICES" FILES ENVIRONMENT "EXIT STATUS"; do
  grep -qx "$section" <<<"$text" || fail "the page has no section $section"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "$page reads cleanly and documents: $(echo $options)"
