#!/usr/bin/env bash
# Builds and runs the test suite in up to three passes and ends with each phase's wall time, so
# that every log shows where the time went:
#   plain  the normal build: every test, the fuzz targets, the benchmarks' smoke runs, the install
#          and package checks
#   asan   AddressSanitizer + UndefinedBehaviorSanitizer: every test of the programs' code
#   tsan   ThreadSanitizer: every test of the programs' code but the pages' (page_test), which
#          start no thread of their own (the normal build checks that)
# With no argument it runs all three. The first failing phase stops the run (status 1); the
# table is printed either way. Under CI=true a test that skips fails (tests/support/skip_policy.h).
#
# Environment: JOBS (default: the processor count), BUILD (default: build; the sanitizer passes
# use $BUILD-asan and $BUILD-tsan).
set -uo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
BUILD=${BUILD:-build}
passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=(plain asan tsan)

ctest_run() {
  ctest --output-on-failure -j "$JOBS" --timeout 1200 --test-dir "$@"
}

# Sanitizer builds optimise a little and keep only line tables: they build in a fraction of the
# time of a full debug build and their reports still name the line. They leave out what no
# sanitizer needs to see: the benchmark programs and the fuzz sub-build (it has its own
# AddressSanitizer build).
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
           -DDRUVO_BUILD_BENCH=OFF -DDRUVO_FUZZ_SECONDS=0)

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DDRUVO_BUILD_TESTS=ON -DDRUVO_BUILD_APP=ON \
    "-DDRUVO_PNPM=$PNPM_DIR/node_modules/.bin/pnpm" "$@"
}

names=()
times=()
states=()
failed=0

# phase NAME COMMAND...: runs one phase unless an earlier one failed, and records its time.
phase() {
  local name=$1
  shift
  if [ $failed -ne 0 ]; then
    names+=("$name") times+=(0) states+=("not run")
    return
  fi
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    states+=("ok")
  else
    states+=("FAILED")
    failed=1
  fi
  names+=("$name") times+=($((SECONDS - start)))
}

plain_build() {
  configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUVO_BUILD_BENCH=ON &&
    cmake --build "$BUILD" -j "$JOBS"
}
plain_tests() { ctest_run "$BUILD"; }

asan_build() {
  configure "$BUILD-asan" "${sanitized[@]}" -DDRUVO_SANITIZE=address,undefined &&
    cmake --build "$BUILD-asan" -j "$JOBS"
}
asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
    ctest_run "$BUILD-asan"
}

tsan_build() {
  configure "$BUILD-tsan" "${sanitized[@]}" -DDRUVO_SANITIZE=thread &&
    cmake --build "$BUILD-tsan" -j "$JOBS"
}
tsan_tests() {
  TSAN_OPTIONS=suppressions=$PWD/scripts/tsan.supp:second_deadlock_stack=1 ctest_run "$BUILD-tsan"
}

# The tools the tests run, installed before any test starts and shared by every pass: the Debian
# packages, and the pinned pnpm of the hard-link tests (from the npm registry, once).
PNPM_DIR=$(realpath -m "$BUILD/tools/pnpm")
packages() {
  bash scripts/setup.sh && bash scripts/install-pnpm.sh "$PNPM_DIR" >/dev/null
}

total_start=$SECONDS
phase "packages" packages
for pass in "${passes[@]}"; do
  case "$pass" in
    plain) phase "build" plain_build; phase "tests" plain_tests ;;
    asan) phase "build asan+ubsan" asan_build; phase "tests asan+ubsan" asan_tests ;;
    tsan) phase "build tsan" tsan_build; phase "tests tsan" tsan_tests ;;
    *) echo "test.sh: unknown pass '$pass' (plain, asan or tsan)" >&2; exit 2 ;;
  esac
done

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
echo
echo "Time per phase (wall clock, $JOBS jobs):"
for i in "${!names[@]}"; do
  printf '  %-18s %7s  %s\n' "${names[$i]}" "$(clock "${times[$i]}")" "${states[$i]}"
done
printf '  %-18s %7s\n' "total" "$(clock $((SECONDS - total_start)))"
exit $failed
