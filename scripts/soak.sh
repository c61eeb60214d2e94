#!/usr/bin/env bash
# The random-input soak: the real program under fresh seeds, round after round, in the sanitizer
# build, until the given minutes are up. A round is RandomInputSoak.OneRound of the clip editing
# program tests: a seed's events across every window (the composition windows with clicks, drags,
# held keys, menus and another program's clipboard; the record window's buttons, popovers and
# Recordings list with each tile's menu; exports from both windows with their progress and alerts;
# the preferences, the snippets, the voice-over sheet, the area and window selections, the tray's
# menu; compositions opened from the record window, closed and opened again; events drawn for their
# timing: keys and clicks within milliseconds of a save, a paste, a snippet's making, an export's
# start and while a handed-over composition is read, presses held across a popover's or menu's wait
# or let go elsewhere, two clicks on different places within the double-click time; another
# program taking the keys while a question, sheet, panel or alert of ours shows, with keys typed
# into it; the window manager minimizing, restoring and closing our windows and questions; closes
# asked again while their question waits; recordings started by their keys over a question; a
# composition handed over during a recording; flicks from every part that starts a drag), then
# Ctrl+S, Ctrl+W, Ctrl+Q and the saved package opened again. The round answers the file panels
# itself and stops the recordings the events start. A crash, a hang (no answer to a ping; the main
# thread's stack is in the log), a sanitizer report, a save that does not reopen or the round's own
# files gone fails the round, and after any event a grab left with no menu or popover of ours shown,
# a key typed into another program that missed it, a close waiting for a question not on the screen
# or a question left minimized beside its shown window. Each round prints its seed; its events go to
# FOLDER/SEED.events, a failed round's output to FOLDER/SEED.log (and the pictures it kept beside
# it), the windows each round reached to FOLDER/reached, and
#   scripts/soak.sh --seed SEED
# replays that round. A seed that found a fault joins the gate's seeded suite once the fault is
# mended (tests/clipeditingprogram/RandomInputProgramTest.cpp).
#   scripts/soak.sh MINUTES [ROUNDS_AT_ONCE]     (default 1 round at a time)
# The summary at the end gives the rounds, how many passed, the failed seeds and the windows reached
# (with how many rounds reached each). VISTREL_SOAK_EVENTS sets the events a round (300),
# VISTREL_SOAK_DIR the folder (build/soak), VISTREL_SOAK_BUILD the sanitizer build to use
# (build/test, configured as the test command does).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VISTREL_SOAK_BUILD:-$root/build/test}"
folder="${VISTREL_SOAK_DIR:-$root/build/soak}"
export VISTREL_SOAK_EVENTS="${VISTREL_SOAK_EVENTS:-300}"

replay=""
minutes=""
parallel=1
if [ "${1:-}" = "--seed" ]; then
  replay="${2:?scripts/soak.sh --seed SEED}"
else
  minutes="${1:?usage: scripts/soak.sh MINUTES [ROUNDS_AT_ONCE] | scripts/soak.sh --seed SEED}"
  parallel="${2:-1}"
fi

bash "$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON \
    -DVISTREL_UNDEFINED_SANITIZER=inputs -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j "${VISTREL_JOBS:-$(nproc)}" --target clip_editing_program_tests
tests="$build/tests/clipeditingprogram/clip_editing_program_tests"
mkdir -p "$folder"

# Each round starts its own X server and session bus; the sound goes to a null sink of the soak's
# own, as in the test command.
runtime="$(mktemp -d /tmp/vistrel-soak.XXXXXX)"
chmod 700 "$runtime"
mkdir -m 700 "$runtime/pa"
XDG_RUNTIME_DIR="$runtime/pa" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disallow-exit -L "module-null-sink sink_name=soak_sink rate=48000 norewinds=1" \
  -L "module-native-protocol-unix socket=$runtime/pa/native auth-anonymous=1" >/dev/null 2>&1 &
pulse=$!
trap 'kill $pulse 2>/dev/null; wait $pulse 2>/dev/null; rm -rf "$runtime"' EXIT
export PULSE_SERVER="unix:$runtime/pa/native"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:malloc_context_size=10:suppressions=$root/tests/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
export VISTREL_SOAK_DIR="$folder"

# A failed round's first report in a line: a sanitizer's, with the first frame of the program's
# own code, or the round's first failed check.
failure_of() {
  local log="$1" report frame check
  report="$(grep -m1 -o -E 'ERROR: (AddressSanitizer|LeakSanitizer).*|runtime error:.*' "$log" || true)"
  if [ -n "$report" ]; then
    frame="$(grep -m1 -E '^ +#[0-9]+ .* in vtl::' "$log" | sed -E 's/^ +#[0-9]+ 0x[0-9a-f]+ in //; s/\(.*//' || true)"
    echo "$report${frame:+ (in $frame)}"
  elif grep -q 'the program ended' "$log"; then
    grep -m1 'the program ended' "$log"
  else
    check="$(grep -m1 -A5 'Failure$' "$log" | tail -n +2)"
    # A check that says why it failed ("Actual: false (why") is named with its reason.
    why="$(grep -m1 -E '^ *Actual: false \(' <<<"$check" | sed -E 's/^ *Actual: false \(//' || true)"
    if [ -n "$why" ]; then
      echo "$(grep -m1 '^Value of' <<<"$check" | sed 's/^Value of: //'): $why"
      return
    fi
    grep -v -E '^Value of|^ *Actual|^Expected|^seed [0-9]+;|^  ' <<<"$check" | head -n1 | grep . ||
      grep -m1 '^Value of' <<<"$check" || echo "see the log"
  fi
}

# One round of SEED in a home of its own (its temporary files there too); its status.
round() {
  local seed="$1" home status
  home="$(mktemp -d "$runtime/round.XXXXXX")"
  mkdir -p "$home/config" "$home/data" "$home/cache"
  if (cd "$(dirname "$tests")" && TMPDIR="$home" XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" VISTREL_SOAK_SEED="$seed" \
    timeout 1800 "$tests" --gtest_filter='RandomInputSoak.OneRound' >"$folder/$seed.out" 2>&1); then
    status=passed
  else
    status=failed
  fi
  sed -n "s/^soak round reached: /$seed\t/p" "$folder/$seed.out" >>"$folder/reached"
  if [ "$status" = passed ]; then
    rm -f "$folder/$seed.out"
    echo "soak: seed $seed passed"
  else
    mv "$folder/$seed.out" "$folder/$seed.log"
    for picture in "$home"/vistrel-*.png; do
      if [ -e "$picture" ]; then mv "$picture" "$folder/$seed-$(basename "$picture")"; fi
    done
    echo "soak: seed $seed FAILED (see $folder/$seed.log, events in $folder/$seed.events)"
    echo "$seed" >>"$folder/failed-seeds"
    echo "$seed: $(failure_of "$folder/$seed.log")" >>"$folder/failures"
  fi
  rm -rf "$home"
}

# The windows the rounds reached, each with the number of rounds that reached it.
windows_reached() {
  [ -s "$folder/reached" ] || return 0
  echo "soak: windows and moves reached (rounds that reached each):"
  cut -f2 "$folder/reached" | sort | uniq -c | sort -k1,1nr -k2 | sed 's/^ */  /'
}

if [ -n "$replay" ]; then
  : >"$folder/reached"
  : >"$folder/failures"
  round "$replay"
  [ ! -s "$folder/failures" ] || sed 's/^/  /' "$folder/failures"
  windows_reached
  [ ! -f "$folder/$replay.log" ]
  exit
fi

start=$SECONDS
rounds=0
: >"$folder/failed-seeds"
: >"$folder/failures"
: >"$folder/reached"
while [ $((SECONDS - start)) -lt $((minutes * 60)) ]; do
  running=()
  for _ in $(seq "$parallel"); do
    seed="$(od -An -N8 -tu8 /dev/urandom | tr -d ' ')"
    echo "soak: round $((rounds + 1)), seed $seed"
    round "$seed" &
    running+=($!)
    rounds=$((rounds + 1))
  done
  wait "${running[@]}"
done
failed="$(wc -l <"$folder/failed-seeds")"
echo "soak: $rounds rounds in $(((SECONDS - start) / 60)) min: $((rounds - failed)) passed, $failed failed"
if [ -s "$folder/failed-seeds" ]; then
  echo "soak: failed seeds: $(tr '\n' ' ' <"$folder/failed-seeds")"
  sed 's/^/  /' "$folder/failures"
fi
windows_reached
[ "$failed" = 0 ]
