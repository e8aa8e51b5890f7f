#!/usr/bin/env bash
# Installs the Debian packages of debian-packages.txt that are not installed yet.
#   setup.sh cli   what the command line needs
#   setup.sh app   that and the tray application
#   setup.sh       everything (the tests, their tools and the package step too)
# Non-interactive; does nothing (not even an index update) when all are present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-all}" in
  cli) sections=" cli " ;;
  app) sections=" cli app " ;;
  all) sections="" ;;
  *) echo "setup.sh: unknown set '$1' (cli, app or all)" >&2; exit 2 ;;
esac
mapfile -t wanted < <(awk -v want="$sections" '
  { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
  /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
  $0 != "" && (want == "" || index(want, " " section " ")) { print }
' "$here/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Downloads are retried: a mirror that drops one connection must not fail the run. Another apt
# at work (an unattended upgrade, a second build) is waited for instead of failing at once.
apt=($sudo apt-get -o Acquire::Retries=3 -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
