#!/usr/bin/env bash
# Syntax-only clang passes over the tree, with each target's include paths and defines taken from a
# configured build (default build/test; nothing needs to be built):
#   headers        every header under src/ compiles alone (it includes what it uses);
#   thread-safety  every source of every library passes clang's -Wthread-safety (the lock
#                  annotations of platform/foundation/ThreadAnnotations.h); sources that see no
#                  annotation are left out, the analysis has nothing to check in them;
#   sources        every source the build compiles in a unity unit (the libraries' and the test
#                  programs') compiles alone with its unit's flags, warnings and the thread-safety
#                  analysis: a unit hides a missing include when an earlier file of it brings the
#                  header in. It must first report the missing include planted in tests/alone;
#   all            headers and sources (and the thread-safety pass for the sources of src/ the build
#                  compiles alone), as the full tier runs them.
# Runs VISTREL_JOBS compilers at once (default: all cores). Prints one line per error as
# path:line: message, then clang's own report, and fails when there is any.
# Usage: check-syntax.sh [all|headers|thread-safety|sources] [BUILD_DIR] [PATH_REGEX (only matching files)]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-all}"
case "$mode" in
  all | headers | thread-safety | sources) ;;
  *) echo "usage: check-syntax.sh [all|headers|thread-safety|sources] [BUILD_DIR]" >&2; exit 2 ;;
esac
build="${2:-$root/build/test}"
only="${3:-}"
jobs="${VISTREL_JOBS:-$(nproc)}"
clang="${VISTREL_CLANG:-clang++}"
[ -f "$build/compile_commands.json" ] || { echo "check-syntax: $build is not configured." >&2; exit 1; }
command -v "$clang" >/dev/null || { echo "check-syntax: $clang is not installed." >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Passes are remembered by the hash of what the compiler reads (the preprocessed unit, the flags
# with this tree's path taken out, the compiler's version): a file whose unit did not change is
# not parsed again. Preprocessing costs a tenth of the parse. Entries older than 30 days go (a
# file still unchanged is parsed once more and remembered again).
if [ -n "${VISTREL_SYNTAX_CACHE:-}" ]; then cache="$VISTREL_SYNTAX_CACHE"
elif [ -n "${XDG_CACHE_HOME:-}" ]; then cache="$XDG_CACHE_HOME/vistrel/syntax-passes"
elif [ -n "${HOME:-}" ]; then cache="$HOME/.cache/vistrel/syntax-passes"
else cache="$work/passes"; fi
# Without a writable cache folder nothing is remembered beyond this run.
mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || { cache="$work/passes"; mkdir -p "$cache"; }
find "$cache" -type f -mtime +30 -delete 2>/dev/null || true
compiler_id="$("$clang" --version | head -n 1)"
export cache compiler_id
mkdir "$work/results"
python3 "$root/scripts/syntax-jobs.py" "$root" "$build" "$work/flags" "$mode" >"$work/every-job"
awk -F'\t' -v only="$only" 'only == "" || $3 ~ only' "$work/every-job" >"$work/jobs"

# One file: compiles it and on failure leaves its report in results/ (one file per job, so the
# reports of parallel jobs never interleave and come out in path order).
check_one() { # ROOT WORK CLANG KIND<TAB>RESPONSE_FILE<TAB>PATH
  local root="$1" work="$2" clang="$3" kind rsp file output key
  IFS=$'\t' read -r kind rsp file <<<"$4"
  if [ "$kind" = header ]; then
    # Included from an empty unit, as a user of the header includes it; warnings are for the build.
    local unit
    unit="$(printf '#include "%s"\n' "${file#src/}")"
    key="$({ echo "$compiler_id $kind"; sed "s|$root|@ROOT@|g" "$rsp"
      "$clang" "@$rsp" -E -P -w -x c++ - <<<"$unit" 2>/dev/null; } | sha256sum | cut -c1-64)"
    [ -e "$cache/$key" ] && return 0
    output="$("$clang" "@$rsp" -fsyntax-only -w -x c++ - <<<"$unit" 2>&1)" && { : >"$cache/$key"; return 0; }
  else
    # The response files' folder is this run's own: it is left out of the key with the tree's path.
    key="$({ echo "$compiler_id $kind"; sed -e "s|$root|@ROOT@|g" -e "s|$(dirname "$rsp")|@FLAGS@|g" "$rsp"
      "$clang" "@$rsp" -E -P -w "$root/$file" 2>/dev/null; } | sha256sum | cut -c1-64)"
    [ -e "$cache/$key" ] && return 0
    if [ "$kind" = alone ]; then
      # The unit's own warnings: a helper one file takes from another of its unit leaves an unused one.
      output="$("$clang" "@$rsp" -fsyntax-only -fno-caret-diagnostics "$root/$file" 2>&1)" &&
        { : >"$cache/$key"; return 0; }
    else
      output="$("$clang" "@$rsp" -fsyntax-only -Wno-everything -Wthread-safety -Werror=thread-safety \
        -fno-caret-diagnostics "$root/$file" 2>&1)" && { : >"$cache/$key"; return 0; }
    fi
  fi
  {
    # The location of each error in our tree: its own, or for an error inside an outside header
    # the first note in our tree (the line that instantiated it), else the innermost include of ours.
    awk -v root="$root/" -v file="$file" '
      function relative(path) { return index(path, root) == 1 ? substr(path, length(root) + 1) : path }
      function ours(path) { return index(path, root) == 1 }
      function flush() { if (pending != "") print (included != "" ? included : file ":1") ": " pending; pending = "" }
      /^In file included from / {
        if (!inChain) { flush(); included = "" }
        inChain = 1
        location = $0; sub(/^In file included from /, "", location); sub(/:$/, "", location)
        split(location, parts, ":")
        if (ours(parts[1])) included = relative(parts[1]) ":" parts[2]
        next
      }
      match($0, /^[^ :][^:]*:[0-9]+:[0-9]+: (fatal error|error|note): /) {
        split($0, parts, ":")
        kind = $0; sub(/^[^:]*:[0-9]+:[0-9]+: /, "", kind)
        if (kind !~ /^note: /) {
          if (!inChain) { flush(); included = "" }
          if (ours(parts[1])) print relative(parts[1]) ":" parts[2] ": " kind
          else pending = kind
        } else if (pending != "" && ours(parts[1])) {
          included = relative(parts[1]) ":" parts[2]
          flush()
        }
        inChain = 0
        next
      }
      END { flush() }
    ' <<<"$output"
    # clang'"'"'s report, indented and cut short, for the whole story.
    sed -e "s|$root/||g" -e 's/^/    /' <<<"$output" | head -n 40
  } >"$work/results/$(tr '/' '%' <<<"$file")"
}
export -f check_one

# Sources alone: the check must first find the include planted missing in tests/alone, whose unit
# of two files compiles while its second file alone does not, or a broken pass would pass everything.
if [ "$mode" = sources ] || [ "$mode" = all ]; then
  planted_rsp="$(awk -F'\t' '$1 == "alone" { print $2; exit }' "$work/every-job")"
  mkdir -p "$work/planted/results"
  printf '#include "%s"\n' "$root"/tests/alone/*.cpp >"$work/planted/unit.cpp"
  planted_ok=1
  if ! unit_output="$("$clang" "@$planted_rsp" -fsyntax-only "$work/planted/unit.cpp" 2>&1)"; then
    echo "$unit_output"
    echo "check-syntax: the unit of the files planted in tests/alone does not compile (above)."
    planted_ok=0
  fi
  for file in "$root"/tests/alone/*.cpp; do
    check_one "$root" "$work/planted" "$clang" "$(printf 'alone\t%s\t%s' "$planted_rsp" "${file#"$root"/}")"
  done
  if ! diff <(cat "$work/planted/results"/* 2>/dev/null | grep -v '^    ' || true) "$root/tests/alone/expected.txt"; then
    echo "check-syntax does not report the missing include planted in tests/alone as expected (above)."
    planted_ok=0
  fi
  [ "$planted_ok" = 1 ] || exit 1
fi

xargs -d '\n' -r -P "$jobs" -n 1 bash -c 'check_one "$@"' _ "$root" "$work" "$clang" <"$work/jobs" || true

shopt -s nullglob
reports=("$work/results"/*)
total="$(wc -l <"$work/jobs")"
if [ ${#reports[@]} -eq 0 ]; then
  echo "check-syntax $mode: $total files pass."
  exit 0
fi
cat "${reports[@]}"
echo "check-syntax $mode: ${#reports[@]} of $total files fail."
exit 1
