#!/usr/bin/env bash
# Checks that nothing outside the timeline's model can move an object in time: each source planted
# in tests/movers that makes the key of the time setters (model/TimeMoveKey.h) itself must fail to
# compile, on the key's private constructor, and the one that takes the tests' key must compile.
# Uses the compiler of a configured build (default build/test); nothing needs to be built. Prints
# one line per fault and fails when there is any.
# Usage: check-movers.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
[ -n "$compiler" ] || { echo "check-movers: $build is not configured." >&2; exit 1; }
compile() { "$compiler" -std=c++20 -fsyntax-only -I "$root/src" -I "$root/tests" "$1" 2>&1; }

faults=0
if ! report="$(compile "$root/tests/movers/Allowed.cpp")"; then
  echo "tests/movers/Allowed.cpp: does not compile, so the planted movers prove nothing:"
  echo "$report"
  faults=1
fi
for planted in "$root"/tests/movers/Planted*.cpp; do
  name="tests/movers/$(basename "$planted")"
  if report="$(compile "$planted")"; then
    echo "$name: compiles; a mover outside the timeline's model can move objects in time"
    faults=1
  elif ! grep -q -E "private.*TimeMoveKey|TimeMoveKey.*private" <<<"$report"; then
    echo "$name: fails to compile, but not on the key's private constructor:"
    echo "$report"
    faults=1
  fi
done
[ "$faults" = 0 ] && echo "check-movers: $(ls "$root"/tests/movers/Planted*.cpp | wc -l) planted movers do not compile."
exit "$faults"
