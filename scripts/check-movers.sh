#!/usr/bin/env bash
# Checks that nothing outside the timeline's model can move an object in time (model/TimeMoveKey.h):
#  - the two ways to the key that the compiler cannot keep to their places are named in no other
#    file under src, apps, tools, bench and tests, whatever its kind:
#    the tests' key maker (TimeMoveKeyMaker) only in the key's header and the tests' support
#    (tests/support), where it is declared and defined; the objects' own key
#    (CompositionBaseObject::ownTimeMoveKey) only in the key's header and the object kinds' sources
#    the header lists. Anywhere else a source could define the maker's function, or hand the key
#    out from a subclass of its own;
#  - no source writes an object's time by key (setValueForKey or insertValueAtIndex with the key
#    "startTime", "endTime", "snapStartTime" or "snapEndTime" spelled in the call's line), but the
#    key-value coding's own tests, on classes of their own: the objects' key-value coding only
#    reads the times (undo puts them back through the objects' table of keys), so such a write
#    moves nothing and is refused when it runs, and this reports it before then;
#  - each source planted in tests/movers is refused: one that names either of the two or writes a
#    time by key by the rules above, every other by the compiler, on each line marked "// refused"
#    and for the key (its private constructor, a copy of it, or a mover called without it);
#  - tests/movers/Allowed.cpp, which moves objects with the tests' key, compiles, so a plant that
#    fails for another reason (a wrong include path) is told apart.
# Uses the compiler of a configured build (default build/test); nothing needs to be built. Prints
# one line per fault and fails when there is any.
# Usage: check-movers.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
[ -n "$compiler" ] || { echo "check-movers: $build is not configured." >&2; exit 1; }
compile() { "$compiler" -std=c++20 -fsyntax-only -I "$root/src" -I "$root/tests" "$1" 2>&1; }

# Each name, and the files (or folders, ending in /) that may name it.
declare -A places=(
  [TimeMoveKeyMaker]="src/model/TimeMoveKey.h tests/support/"
  [ownTimeMoveKey]="src/model/TimeMoveKey.h src/model/CompositionBaseObject.h src/model/CompositionBaseObject.cpp
    src/tracks/CompositionTrackObject.cpp src/tracks/CompositionGeneratedSpeechTrackObject.cpp"
)
# A key-value write of an object's time, and the places that may write such a key.
time_by_key='\b(setValueForKey|insertValueAtIndex)[[:space:]]*\(.*"(start|end|snapStart|snapEnd)Time"'
time_by_key_places="tests/foundation/"
# Whether the file (relative to the root) is one of the places (files, or folders ending in /).
in_places() { # FILE PLACE...
  local file="$1" place
  shift
  for place in "$@"; do
    case "$place" in
      */) [[ "$file" == "$place"* ]] && return 0 ;;
      *) [ "$file" = "$place" ] && return 0 ;;
    esac
  done
  return 1
}
# Prints "FILE:LINE: names NAME ..." for each line of the files (relative to the root) that names
# one of the names outside its places, and "FILE:LINE: writes ..." for each that writes an
# object's time by key outside its places.
misnamed() { # FILE...
  local name hit file
  for name in "${!places[@]}"; do
    while IFS= read -r hit; do
      [ -n "$hit" ] || continue
      file="${hit%%:*}"
      in_places "$file" ${places[$name]} && continue
      echo "$file:$(cut -d: -f2 <<<"$hit"): names $name, which only $(echo ${places[$name]}) may" \
        "(tests take the key from vtl::test::timeMoveKey())"
    done < <(cd "$root" && printf '%s\0' "$@" | xargs -0 -r grep -I -H -n -w "$name" || true)
  done
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file="${hit%%:*}"
    in_places "$file" $time_by_key_places && continue
    echo "$file:$(cut -d: -f2 <<<"$hit"): writes an object's time by key, which only" \
      "$time_by_key_places may (the objects' times move through the timeline's model)"
  done < <(cd "$root" && printf '%s\0' "$@" | xargs -0 -r grep -I -H -n -E "$time_by_key" || true)
}
# The error the compiler gives at a line of FILE, with its notes (the declarations it names).
error_at() { # REPORT FILE LINE
  awk -v at="$2:$3:" '
    index($0, ": error: ") { shown = index($0, at) == 1 }
    /errors? generated\.$/ { shown = 0 }
    shown' <<<"$1"
}
# Refused for the key: its private constructor, its deleted copy (a key kept past its call), or a
# mover called without it (the call finds no function, and the one it names takes the key).
refused_for_key() { # ERROR
  local first
  first="$(head -n1 <<<"$1")"
  grep -q -E "private.*TimeMoveKey|TimeMoveKey.*private|deleted.*TimeMoveKey" <<<"$first" && return 0
  grep -q -E "too few arguments|no matching (member )?function for call" <<<"$first" &&
    grep -q -w TimeMoveKey <<<"$(tail -n +2 <<<"$1")"
}

faults=0
fault() { echo "$1"; faults=1; }

sources=()
while IFS= read -r -d '' file; do sources+=("$file"); done < <(cd "$root" &&
  find src apps tools bench tests -path tests/movers -prune -o -type f -print0)
while IFS= read -r line; do
  [ -n "$line" ] && fault "$line"
done < <(misnamed "${sources[@]}")

if ! report="$(compile "$root/tests/movers/Allowed.cpp")"; then
  fault "tests/movers/Allowed.cpp: does not compile, so the planted movers prove nothing:"
  echo "$report"
fi
count=0
for planted in "$root"/tests/movers/Planted*.cpp; do
  name="tests/movers/$(basename "$planted")"
  count=$((count + 1))
  [ -n "$(misnamed "$name")" ] && continue
  marked="$(grep -n '// refused' "$planted" | cut -d: -f1 || true)"
  if [ -z "$marked" ]; then
    fault "$name: names neither way to the key and marks no line \"// refused\": nothing refuses it"
    continue
  fi
  if report="$(compile "$planted")"; then
    fault "$name: compiles; a mover outside the timeline's model can move objects in time"
    continue
  fi
  for line in $marked; do
    error="$(error_at "$report" "$planted" "$line")"
    if [ -z "$error" ] || ! refused_for_key "$error"; then
      fault "$name:$line: is not refused for the key (its private constructor, or a mover called without it):"
      echo "${error:-$report}"
    fi
  done
done
[ "$faults" = 0 ] && echo "check-movers: the $count planted movers are refused."
exit "$faults"
