#!/usr/bin/env bash
# Installs the pinned pnpm the tests use into a folder of the build (never globally), with npm
# from the npm registry. Does nothing when that version is there already, so that later test runs
# need no network. Prints the path of the pnpm program. `make test` runs it once, before any test;
# tests never install it themselves.
#
#   scripts/install-pnpm.sh <folder>     e.g. build/tools/pnpm
set -euo pipefail
PNPM_VERSION=9.15.9  # supports Node 18 and 20
dest=${1:?usage: install-pnpm.sh <folder>}
bin="$dest/node_modules/.bin/pnpm"
if [ -x "$bin" ] && [ "$("$bin" --version 2>/dev/null)" = "$PNPM_VERSION" ]; then
  echo "$bin"
  exit 0
fi
command -v node >/dev/null || { echo "install-pnpm: node not found (Debian package nodejs)" >&2; exit 1; }
command -v npm >/dev/null || { echo "install-pnpm: npm not found" >&2; exit 1; }
mkdir -p "$dest"
# Its own package.json keeps npm from looking for one in the folders above.
[ -f "$dest/package.json" ] || echo '{"private": true}' >"$dest/package.json"
# A registry that answers slowly or drops a connection once is no reason to fail a test run.
for attempt in 1 2 3; do
  npm install --prefix "$dest" --no-audit --no-fund --no-save --loglevel=error --fetch-retries=3 \
    "pnpm@$PNPM_VERSION" >&2 && break
  [ "$attempt" -lt 3 ] || { echo "install-pnpm: npm install failed three times" >&2; exit 1; }
  sleep $((attempt * 5))
done
"$bin" --version >/dev/null
echo "$bin"
