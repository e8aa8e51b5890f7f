#!/usr/bin/env bash
# What an excluded folder costs `druvo scan`: a home with a few projects and a folder `old` of
# 100,000 subfolders, scanned with `old` excluded, with `old` gone altogether, and with `old`
# walked. The first two should agree within hyperfine's noise: the walk never opens an excluded
# folder, whatever it holds.
#   bench/excluded_folder.sh BUILD/cli/druvo [FOLDERS]
# Measured on the 2-core build machine (RelWithDebInfo, tmpfs, 20 runs each): excluded
# 22.8 ± 5.4 ms, no such folder 19.9 ± 5.7 ms, walked 1.291 ± 0.231 s.
set -euo pipefail
druvo=$(realpath "${1:?usage: excluded_folder.sh path/to/druvo [folders]}")
folders=${2:-100000}
command -v hyperfine >/dev/null || { echo "hyperfine is needed (scripts/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/druvo-bench-excluded.XXXXXX")
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home/Develop" "$home/tmp" "$home/.config/druvo"
for i in $(seq 1 20); do
  mkdir -p "$home/Develop/p$i/node_modules/x" "$home/Develop/p$i/src"
  echo '{}' >"$home/Develop/p$i/package.json"
done
mkdir -p "$home/Develop/old"
(cd "$home/Develop/old" && seq -f 'd%06g' 1 "$folders" | xargs mkdir)
mkdir -p "$work/parked"

config() { printf 'scan_dirs = ["~/Develop"]\nscan_groups = ["node_modules"]\nexclude_dirs = %s\n' "$1" >"$home/.config/druvo/config.toml"; }
run() { echo "HOME=$home DRUVO_TMP_DIR=$home/tmp $druvo scan >/dev/null 2>&1"; }

config '["~/Develop/old"]'
hyperfine --warmup 3 --runs 20 --export-markdown "$work/excluded.md" -n "old excluded ($folders folders)" "$(run)"
mv "$home/Develop/old" "$work/parked/old"
config '[]'
hyperfine --warmup 3 --runs 20 --export-markdown "$work/absent.md" -n "no old folder" "$(run)"
mv "$work/parked/old" "$home/Develop/old"
hyperfine --warmup 3 --runs 20 --export-markdown "$work/walked.md" -n "old walked ($folders folders)" "$(run)"
cat "$work/excluded.md" "$work/absent.md" "$work/walked.md"
