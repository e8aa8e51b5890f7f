#!/usr/bin/env bash
# Smoke test of bench/menu_perf: one benchmark run on a private X server gives a table with every
# summary figure and leaves no temporary folder behind. No figure is checked. Exits 77 (skipped)
# without Xvfb, except under CI (CI=true), where a missing Xvfb is a failure.
set -uo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! command -v Xvfb >/dev/null; then
  if [[ "${CI:-}" == true ]]; then
    echo "FAILED: Xvfb is not installed, and CI must run this test" >&2
    exit 1
  fi
  echo "Xvfb is not installed: skipped"
  exit 77
fi
export TMPDIR="$(mktemp -d "${TMPDIR:-/tmp}/druvo-menu-perf-test.XXXXXX")"
trap 'rm -rf -- "$TMPDIR"' EXIT
failures=0
check() { if ! eval "$2"; then echo "FAILED: $1" >&2; failures=$((failures + 1)); fi; }

table="$("$here/menu_perf" --build "$build" --runs 1 2>"$TMPDIR/err")"
status=$?
check "a run succeeds" '(( status == 0 )) || { cat "$TMPDIR/err" >&2; false; }'
for figure in rows refresh_ms show_first_ms show_again_ms reopen_old_ms reopen_new_ms status_us hover_enter_us \
              hover_exit_us hover_paint_us sizes_arrived_us sizes_settled_us selection_us totals_us chrome_us \
              show_all_rows refresh_all_ms hover_paint_all_us; do
  check "the table has $figure" 'grep -qE "^\| \`$figure\` \| [^|]* \| [0-9.]+ \|" <<<"$table"'
done
check "nothing is left behind" '[[ -z "$(ls -A "$TMPDIR" | grep -v "^err$")" ]]'
exit $(( failures > 0 ))
