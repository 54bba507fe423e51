#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format, or with --check
# lists the files that differ from it and fails. Pinned to Debian 12's
# clang-format 14: other versions lay out the same code differently.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh >/dev/null

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  unformatted=()
  for file in "${files[@]}"; do
    clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted (run scripts/format.sh):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  echo "${#files[@]} files formatted"
else
  clang-format-14 -i "${files[@]}"
fi
