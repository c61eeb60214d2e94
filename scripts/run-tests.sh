#!/usr/bin/env bash
# The test command, in two tiers, with the services the tests need (an X server with a window
# manager, a private D-Bus session bus, a PulseAudio daemon with a null sink) started in a private
# runtime folder and stopped by PID afterwards.
#   run-tests.sh                 the landing gate, what CI runs: a cold run fits an hour on two cores.
#   run-tests.sh --all           the full tier: the gate and what does not fit its time.
#   run-tests.sh [--all] ARGS    builds the tier's sanitizer build and runs ctest there with ARGS
#                                (e.g. -L gui, -R Suite), nothing else.
# The gate: the source checks (library boundaries, one definition per type name, format, constant
# names, dropped results, file-local names unique in each library and test program, the folders'
# order, no mover of objects in time outside the timeline's model; each first reports the faults
# planted for it); the clang build with AddressSanitizer and leak checking
# everywhere, UndefinedBehaviorSanitizer on the libraries that read outside input (what the fuzz
# targets link) and the thread-safety analysis as it compiles, in which every unit and end-to-end
# test runs once; the plain optimised build of the programs (the applications and tools as the run
# command makes them), compiled beside the tests at the lowest priority, with its smoke
# (scripts/smoke-programs.sh); each fuzz target for a fixed number of inputs.
# The full tier also compiles every header and every source the build batches into unity units alone
# (check-syntax.sh), checks for undefined behaviour everywhere, and builds the plain configuration
# whole and runs its unit tests.
# VISTREL_SANITIZE=0 builds and runs only the plain build (the thread-safety pass then runs alone).
# VISTREL_JOBS=N caps the build and test parallelism (default: all cores).
# A failing check fails the run; the tests still run. Each step prints its time ("step NAME: N s")
# and the run its total, so a slow run shows where the time went.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run_start=$SECONDS
step_start=$SECONDS
# Prints the time since the last step ended, under NAME.
step_done() {
  echo "step $1: $((SECONDS - step_start)) s"
  step_start=$SECONDS
}
bash "$root/scripts/setup.sh"
step_done setup

tier=gate
if [ "${1:-}" = "--all" ]; then
  tier=all
  shift
fi
sanitize="${VISTREL_SANITIZE:-1}"
plain="$root/build/test-plain"
build="$root/build/test"
[ "$sanitize" = "1" ] || build="$plain"
jobs="${VISTREL_JOBS:-$(nproc)}"

# A disk that fills up half-way makes the linker die and the tests fail by the hundred, each
# for a reason of its own: say so at once instead. What a run needs is the builds at their full
# size (what they hold already counts) and a margin for the tests' own files.
needed_gb=$([ "$tier" = all ] && echo 12 || echo 9)
mkdir -p "$root/build"
held_gb=$({ du -s --block-size=1G "$build" "$plain" 2>/dev/null || true; } | awk '{s += $1} END {print s + 0}')
free_gb=$(df --block-size=1G --output=avail "$root/build" | tail -1 | tr -d ' ')
if [ $((free_gb + held_gb)) -lt "$needed_gb" ]; then
  echo "run-tests: ${free_gb} GB free beside $root/build, and the run needs about $((needed_gb - held_gb)) GB more: free some space and run again" >&2
  exit 1
fi

# The sanitizer build is clang's: it also holds the fuzz targets and checks the thread-safety
# annotations as it compiles. The plain build is the shipped one, made with the default compiler.
if [ "$sanitize" = "1" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON \
    -DVISTREL_UNDEFINED_SANITIZER="$([ "$tier" = all ] && echo all || echo inputs)" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=OFF >/dev/null
fi
step_done configure
# Library boundaries, read from the configured targets before anything is compiled; the check must
# first report exactly the faults planted in tests/layers, or a broken check would pass everything.
layers_ok=1
if ! diff <(bash "$root/scripts/check-layers.sh" "$root/tests/layers" "$root/tests/layers" || true) \
  "$root/tests/layers/expected.txt"; then
  echo "check-layers does not report the faults planted in tests/layers as expected (above)."
  layers_ok=0
fi
bash "$root/scripts/check-layers.sh" "$build" || layers_ok=0
# One definition per type name across what a program links; the check must first find the clash
# planted in tests/odr, or a broken check would pass everything.
odr_ok=1
planted="$(python3 "$root/scripts/check-odr.py" "$root/tests/odr/targets.txt" "$root/tests/odr" || true)"
if [ "$(grep -c 'vtl::Click is defined again' <<<"$planted")" != 1 ] || [ "$(wc -l <<<"$planted")" != 1 ]; then
  echo "check-odr does not report the one clash planted in tests/odr:"
  echo "$planted"
  odr_ok=0
fi
python3 "$root/scripts/check-odr.py" "$build/vistrel-targets.txt" "$root" || odr_ok=0
step_done check-layers+odr
# Source checks that need only the configured build's compile commands; each prints its time.
failed_checks=()
run_check() { # NAME COMMAND...
  local name="$1" start=$SECONDS
  shift
  if ! VISTREL_JOBS="$jobs" "$@"; then failed_checks+=("$name"); fi
  echo "step $name: $((SECONDS - start)) s"
  step_start=$SECONDS
}
# Constant names: the check must first report exactly the names planted in tests/names.
check_names() {
  if ! diff <(python3 "$root/scripts/check-names.py" "$root/tests/names" || true) "$root/tests/names/expected.txt"; then
    echo "check-names does not report the names planted in tests/names as expected (above)."
    return 1
  fi
  python3 "$root/scripts/check-names.py" "$root"
}
# Dropped results: the check must first report exactly the drops planted in tests/drops.
check_drops() {
  if ! diff <(python3 "$root/scripts/check-drops.py" "$root/tests/drops" || true) "$root/tests/drops/expected.txt"; then
    echo "check-drops does not report the drops planted in tests/drops as expected (above)."
    return 1
  fi
  python3 "$root/scripts/check-drops.py" "$root"
}
# File-local names unique in each library and test program: the check must first report exactly the
# clashes planted in tests/unity.
check_unity() {
  if ! diff <(python3 "$root/scripts/check-unity.py" "$root/tests/unity" || true) "$root/tests/unity/expected.txt"; then
    echo "check-unity does not report the clashes planted in tests/unity as expected (above)."
    return 1
  fi
  python3 "$root/scripts/check-unity.py" "$root"
}
# The folders' order: the check must first report exactly the includes planted in tests/folders.
check_folders() {
  if ! diff <(python3 "$root/scripts/check-folders.py" "$root/tests/folders" || true) "$root/tests/folders/expected.txt"; then
    echo "check-folders does not report the includes planted in tests/folders as expected (above)."
    return 1
  fi
  python3 "$root/scripts/check-folders.py" "$root"
}
if [ $# -eq 0 ]; then
  run_check check-format bash "$root/scripts/check-format.sh"
  run_check check-names check_names
  run_check check-drops check_drops
  run_check check-unity check_unity
  run_check check-folders check_folders
  # The movers planted in tests/movers must not compile: only the timeline's model moves objects.
  run_check check-movers bash "$root/scripts/check-movers.sh" "$build"
  # The clang build runs the thread-safety analysis itself; a plain-only run needs the pass. Headers
  # and batched sources compiled alone are the full tier's (the sources with the analysis on).
  if [ "$tier" = all ]; then
    run_check check-syntax bash "$root/scripts/check-syntax.sh" all "$build"
  elif [ "$sanitize" != "1" ]; then
    run_check check-syntax bash "$root/scripts/check-syntax.sh" thread-safety "$build"
  fi
fi
cmake --build "$build" -j "$jobs"
step_done "build $(basename "$build")"

# Services, each stopped by its PID on exit.
runtime="$(mktemp -d /tmp/vistrel-test.XXXXXX)"
chmod 700 "$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap cleanup EXIT

# The compiler cache stays the user's: the folders below are the tests' own, and the plain build
# that compiles beside the tests would otherwise cache into one that goes at the end.
compiler_cache="${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || true)}"
export XDG_RUNTIME_DIR="$runtime"
export XDG_CONFIG_HOME="$runtime/config"
export XDG_DATA_HOME="$runtime/data"
export XDG_CACHE_HOME="$runtime/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

exec 3>"$runtime/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$runtime/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$runtime/display" ] && break; sleep 0.05; done
[ -s "$runtime/display" ] || { echo "Xvfb did not start:"; cat "$runtime/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$runtime/display")"
openbox --sm-disable >"$runtime/openbox.log" 2>&1 &
pids+=($!)

dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" >"$runtime/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"

mkdir -m 700 "$runtime/pa"
XDG_RUNTIME_DIR="$runtime/pa" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disallow-exit --log-target=file:"$runtime/pulse.log" \
  -L "module-null-sink sink_name=test_sink rate=48000 norewinds=1" \
  -L "module-native-protocol-unix socket=$runtime/pa/native auth-anonymous=1" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$runtime/pa/native"
for _ in $(seq 100); do [ -S "$runtime/pa/native" ] && [ -S "$runtime/bus" ] && break; sleep 0.05; done
step_done services

# Ten frames of each allocation's and release's stack are enough to find a fault, and cost a
# third less than the default thirty in the tests that allocate much (the huge inputs).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:malloc_context_size=10:suppressions=$root/tests/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

status=0
[ "$layers_ok" = 1 ] || { echo "The library boundaries do not hold (see check-layers above)."; status=1; }
[ "$odr_ok" = 1 ] || { echo "A type is defined twice in one program (see check-odr above)."; status=1; }
if [ ${#failed_checks[@]} -gt 0 ]; then
  echo "Source checks failed (see above): ${failed_checks[*]}."
  status=1
fi
passed=0
failed=0
# Runs ctest in a build folder and adds its case counts to the closing line: a GoogleTest suite is
# one ctest test that reports its cases to a folder (scripts/test-counts.py).
run_ctest() {
  local folder="$1"; shift
  local name log reports
  name="$(basename "$folder")"
  log="$runtime/ctest-$name.log"
  reports="$runtime/gtest-$name"
  mkdir -p "$reports"
  # ctest starts the tests it knows to be long first, from what earlier runs in the folder took; a
  # cold folder knows nothing and would start them in the order listed, the longest maybe last. It
  # starts from a record of an earlier two-core run instead.
  local costs="$folder/Testing/Temporary/CTestCostData.txt"
  if [ ! -s "$costs" ] && [ -f "$root/tests/test-costs.txt" ]; then
    mkdir -p "$(dirname "$costs")"
    cp "$root/tests/test-costs.txt" "$costs"
  fi
  set +e
  # Twice as many tests as cores: the end-to-end ones mostly wait, and every other test counts as
  # two (cmake/VistrelHelpers.cmake).
  (cd "$folder" && VISTREL_GTEST_XML="$reports" ctest -j "$((jobs * 2))" --output-on-failure --timeout 300 \
    --output-junit "$runtime/ctest-$name.xml" "$@") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" = "0" ] || status=1
  set -e
  step_done "ctest $name${*:+ $*}"
  local counts
  if grep -q 'No tests were found' "$log"; then
    return
  elif [ -f "$runtime/ctest-$name.xml" ] && counts="$(python3 "$root/scripts/test-counts.py" "$runtime/ctest-$name.xml" "$reports")"; then
    passed=$((passed + ${counts% *}))
    failed=$((failed + ${counts#* }))
  else
    status=1
  fi
}

# The plain optimised build (the programs as the run command makes them; in the full tier also the
# unit tests, to run them once more without sanitizers) compiles while the sanitizer build's tests
# run, at the lowest priority: the tests wait on windows, sound and processes for much of their time,
# and the compiler takes what they leave without slowing them.
plain_build_pid=""
if [ $# -eq 0 ] && [ "$build" != "$plain" ]; then
  plain_start=$SECONDS
  CCACHE_DIR="$compiler_cache" setsid -w nice -n 19 bash -c '
    [ -n "$CCACHE_DIR" ] || unset CCACHE_DIR
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=OFF \
      -DVISTREL_BENCH=OFF -DVISTREL_GUI_TESTS=OFF >/dev/null && cmake --build "$2" -j "$3" --target "$4"
  ' plain-build "$root" "$plain" "$jobs" "$([ "$tier" = all ] && echo all || echo programs)" \
    >"$runtime/build-plain.log" 2>&1 &
  plain_build_pid=$!
  # Its own process group: an early exit stops the compilers too.
  pids+=("-$plain_build_pid")
fi

# The gate leaves out the suites that keep a core busy for minutes (label "full",
# tests/full-tier-suites.txt); the full tier and a run given its own arguments run what they ask.
if [ $# -eq 0 ] && [ "$tier" = gate ]; then
  run_ctest "$build" -LE full
else
  run_ctest "$build" "$@"
fi

if [ $# -eq 0 ]; then
  if [ "$build" != "$plain" ]; then
    if wait "$plain_build_pid"; then
      tail -n 1 "$runtime/build-plain.log"
      echo "step build $(basename "$plain") (beside the tests, $((SECONDS - plain_start)) s from its start)"
      step_done "build $(basename "$plain") after the tests"
      bash "$root/scripts/smoke-programs.sh" "$plain" || status=1
      step_done "smoke $(basename "$plain")"
      if [ "$tier" = all ]; then
        # The end-to-end tests (label gui) ran above on the same sources; once is enough for them.
        echo "Unit tests in the plain optimised build:"
        run_ctest "$plain" -L unit -LE gui
      fi
    else
      cat "$runtime/build-plain.log"
      echo "The plain optimised build failed."
      status=1
      step_done "build $(basename "$plain") after the tests"
    fi
  fi
  # Fuzz targets (built above in the sanitizer build), each run for a fixed number of inputs: a
  # quarter of the full tier's in the gate, where twenty thousand took a quarter of an hour on two
  # busy cores.
  if [ -f "$root/tests/fuzz/CMakeLists.txt" ]; then
    fuzz_runs="${VISTREL_FUZZ_RUNS:-$([ "$tier" = all ] && echo 20000 || echo 5000)}"
    VISTREL_JOBS="$jobs" VISTREL_FUZZ_RUNS="$fuzz_runs" bash "$root/scripts/run-fuzzers.sh" || status=$?
    step_done fuzzers
  fi
fi
# The closing line: the test cases of every ctest run above.
echo "tests: $passed passed, $failed failed"
echo "total: $((SECONDS - run_start)) s"
exit $status
