#!/usr/bin/env bash
# Smoke test of bench/compare at a small scale: it runs every stage, prints the table, and leaves
# nothing behind, also when it fails or is interrupted part-way. No figure is checked.
set -uo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/druvo-compare-test.XXXXXX")"
table="$(mktemp "${TMPDIR:-/tmp}/druvo-compare-table.XXXXXX")"
trap 'rm -rf -- "$work" "$table" "$work.err"' EXIT
failures=0
check() { if ! eval "$2"; then echo "FAILED: $1" >&2; failures=$((failures + 1)); fi; }
small=(--build "$build" --work "$work" --scale 0.001 --runs 1 --warmup 0 --cold-runs 0 --remove-runs 1)

"$here/compare" "${small[@]}" --out "$table" >/dev/null 2>"$work.err"
status=$?
check "a small run succeeds" '(( status == 0 )) || { cat "$work.err" >&2; false; }'
for row in "| discovery | druvo_bench discover |" "| discovery | find |" "| measurement | du -s |" \
           "| extents | druvo_bench extents |" "| removal | rm -rf |" "| whole scan | druvo scan |" \
           "| whole scan | du -s (scan roots) |"; do
  check "the table has the row $row" 'grep -qF "$row" "$table"'
done
check "the work folder is left empty" '[[ -z "$(ls -A "$work")" ]]'

"$here/compare" "${small[@]}" --shape many-small --stages measure,scan --out "$table" >/dev/null 2>"$work.err"
status=$?
check "a run on many small projects succeeds" '(( status == 0 )) || { cat "$work.err" >&2; false; }'
check "it made 20 projects at scale 0.001" 'grep -qF "shape many-small" "$table" && grep -qF "found 20 targets" "$table"'
check "its measurement totals agree with du" 'grep -qF "Measurement totals agree" "$table"'

COMPARE_TEST_INTERRUPT_AT=generated "$here/compare" "${small[@]}" >/dev/null 2>>"$work.err"
status=$?
check "an interrupted run exits with 130" '(( status == 130 ))'
check "an interrupted run leaves nothing behind" '[[ -z "$(ls -A "$work")" ]] && ! grep -q " $work/" /proc/mounts'

COMPARE_TEST_FAIL_AT=measure "$here/compare" "${small[@]}" >/dev/null 2>>"$work.err"
status=$?
check "a failed run exits non-zero" '(( status != 0 ))'
check "a failed run leaves nothing behind" '[[ -z "$(ls -A "$work")" ]] && ! grep -q " $work/" /proc/mounts'
rm -f "$work.err"
exit $(( failures > 0 ))
