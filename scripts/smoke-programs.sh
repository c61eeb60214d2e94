#!/usr/bin/env bash
# The shipped build answers: `vistrel` opens a composition in its window and quits with status 0 on
# Ctrl+Q (pressed and held as a person does), and every program answers its usage (the ctest tests
# named *.arguments). Runs on its own X server (with a window manager) and session bus, so that no
# other program of the test run hears it.
# Usage: smoke-programs.sh BUILD_DIR
set -euo pipefail

# One session: the window manager, the program, the key and the program's end. Prints the status.
session() {
  openbox --sm-disable >/dev/null 2>&1 &
  local wm=$! program window status
  QT_QPA_PLATFORM=xcb "$VISTREL" "$COMPOSITION" >"$LOG" 2>&1 &
  program=$!
  # Waits for the window to show (not for a time); gives up after two minutes.
  window="$(timeout 120 xdotool search --sync --onlyvisible --name '^smoke' 2>/dev/null | head -n 1)" || true
  if [ -z "$window" ]; then
    echo "no window"
    kill "$program" "$wm" 2>/dev/null || true
    return
  fi
  timeout 60 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  # The key is held as a person holds it.
  xdotool keydown ctrl q
  sleep 0.2
  xdotool keyup q ctrl
  status=0
  if timeout 120 tail --pid="$program" -f /dev/null; then
    wait "$program" || status=$?
    echo "exited $status"
  else
    echo "still running"
    kill "$program" 2>/dev/null || true
  fi
  kill "$wm" 2>/dev/null || true
}
if [ "${1:-}" = "--session" ]; then
  session
  exit 0
fi

self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
build="$(cd "$1" && pwd)"
bin="$build/bin"
scratch="$(mktemp -d /tmp/vistrel-smoke.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && ctest --output-on-failure -R '\.arguments$')

"$bin/vistrel-synthetic-recording" "$scratch/recording.vistrelRecord" --seconds 2 --size 640x360 >/dev/null
QT_QPA_PLATFORM=offscreen HOME="$scratch" "$bin/vistrel-document" "$scratch/recording.vistrelRecord" \
  --save "$scratch/smoke.vistrelcomposition" >/dev/null

outcome="$(VISTREL="$bin/vistrel" COMPOSITION="$scratch/smoke.vistrelcomposition" LOG="$scratch/vistrel.log" \
  HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$self" --session \
  2>"$scratch/session.log")"
if [ "$outcome" != "exited 0" ]; then
  echo "vistrel on a composition, Ctrl+Q: $outcome (its output and its session's follow)"
  cat "$scratch/vistrel.log" "$scratch/session.log"
  exit 1
fi
echo "smoke: vistrel opened a composition and quit with status 0 on Ctrl+Q"
