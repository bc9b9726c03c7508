#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the session driver under valgrind's memcheck and fails on memory definitely lost, or any
# other memcheck error, whose stack passes through the program's own sources (tests excluded).
# Records with no frame of ours belong to the libraries (Qt, fontconfig, libjack) and are shown
# but do not fail the test.
#   valgrind_memcheck.sh <valgrind> <memcheck_run> <source dir>
set -uo pipefail
valgrind=$1
driver=$2
sources=$(cd "$3" && pwd)

# The driver's private server is JACK; a desktop's ALSA sequencer must not be chosen instead.
export VANTREL_MIDI=jack
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$valgrind" --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=99 --fullpath-after= --num-callers=50 --log-file="$log" "$driver"
status=$?
grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:" "$log"
if [ "$status" -ne 0 ] && [ "$status" -ne 99 ]; then
  cat "$log"
  echo "FAIL: the session itself failed (exit status $status)" >&2
  exit 1
fi

# Memcheck's records are blocks of "==pid== " lines separated by an empty one.
ours=$(awk -v src="$sources/" -v tests="$sources/tests/" '
  { sub(/^==[0-9]+== ?/, "") }
  /^$/ { if (record != "" && mine) printf "%s\n", record; record = ""; mine = 0; next }
  {
    record = record $0 "\n"
    if (match($0, /\(\/[^:)]+:[0-9]+\)/)) {
      file = substr($0, RSTART + 1, RLENGTH - 2)
      if (index(file, src) == 1 && index(file, tests) != 1 && record ~ /(lost in loss record|Invalid|uninitialised|Mismatched|overlap|[Ff]ree)/)
        mine = 1
    }
  }
  END { if (record != "" && mine) printf "%s\n", record }
' "$log")

if [ -n "$ours" ]; then
  echo "$ours"
  echo "FAIL: memcheck found the above in Vantrel's own code" >&2
  exit 1
fi
if [ "$status" -eq 99 ]; then
  echo "memcheck reported only records inside the libraries:"
  grep -A30 -E "definitely lost in|Invalid|uninitialised" "$log" | head -200
fi
echo "PASS: no memory definitely lost and no memcheck error in Vantrel's own code"
