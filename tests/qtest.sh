#!/usr/bin/env bash
# Runs a QtTest program (with its emulator first, under Wine) and hands ctest its result. A run
# that passed but skipped checks exits 77, which ctest reports as skipped (SKIP_RETURN_CODE), so
# its summary names every test with skipped checks; a failure stays a failure.
#
# Usage: qtest.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
output=$(mktemp "${TMPDIR:-/tmp}/academy-qtest.XXXXXX")
trap 'rm -f "$output"' EXIT
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
((status == 0)) || exit "$status"
# Under Wine lines end in CR LF.
totals=$(tr -d '\r' <"$output" | grep -E '^Totals: ' | tail -n 1)
if [[ -z $totals ]]; then
  echo "qtest.sh: no QtTest totals in the output" >&2
  exit 1
fi
skipped=$(sed -E 's/.* ([0-9]+) skipped.*/\1/' <<<"$totals")
if ((skipped > 0)); then
  echo "SKIPPED: $skipped checks (the SKIP lines above say why)"
  exit 77
fi
