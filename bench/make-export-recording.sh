#!/bin/bash
# Records 30 s of a real screen at 30 fps for the export benchmark (VISTREL_EXPORT_BENCH_RECORDING):
# the activity generator's UI activity under an xterm that lists files and is moved about, recorded
# by the recorder program. Needs the test command's services: an X display of 1920 x 1080 (DISPLAY)
# with a window manager, a session bus, xterm and xdotool. With CAPTURE.mkv, ffmpeg's x11grab
# captures the same activity beside the recorder (H.264, libx264 ultrafast at CRF 23 on one thread,
# the pointer drawn), for the export benchmark's second bare pipeline (VISTREL_EXPORT_BENCH_CAPTURE).
#   bench/make-export-recording.sh BUILD_DIR OUTPUT.vistrelRecord [CAPTURE.mkv]
set -euo pipefail
build=${1:?build folder}
out=${2:?recording to write}
capture=${3:-}
seconds=30
[ -n "${DISPLAY:-}" ] || { echo "No X display (DISPLAY)." >&2; exit 1; }
rm -rf "$out"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

"$build/bench/x_activity_generator" ui $((seconds + 15)) >/dev/null 2>&1 &
pids+=($!)
sleep 1
xterm -geometry 100x30+300+200 -e sh -c 'while true; do ls -lR /usr/share/doc 2>/dev/null; done' >/dev/null 2>&1 &
pids+=($!)
sleep 1
(for i in $(seq 1 $((seconds * 2 + 20))); do
    xdotool search --class xterm windowmove $((200 + (i * 23) % 700)) $((100 + (i * 17) % 400)) 2>/dev/null || true
    sleep 0.5
done) &
pids+=($!)

grabber=
if [ -n "$capture" ]; then
    rm -f "$capture"
    ffmpeg -hide_banner -loglevel error -nostdin -f x11grab -framerate 30 -video_size 1920x1080 \
        -i "$DISPLAY+0,0" -t "$seconds" -c:v libx264 -preset ultrafast -crf 23 -threads 1 -y "$capture" &
    grabber=$!
fi

# The recorder names the package after the path it is given.
base="${out%.vistrelRecord}"
"$build/bin/vistrel-remote-record" --recorder "$build/bin/vistrel-recorder" --package "$base" \
    --seconds "$seconds" --fps 30 --mouse >/dev/null
if [ -n "$grabber" ]; then
    wait "$grabber" || { echo "The x11grab capture failed." >&2; exit 1; }
    echo "$capture"
fi
[ -d "$base.vistrelRecord" ] || { echo "The recorder wrote no package." >&2; exit 1; }
[ "$base.vistrelRecord" = "$out" ] || mv "$base.vistrelRecord" "$out"
echo "$out"
