#!/usr/bin/env bash
# Makes the program's sound resources under resources/sounds/ with the ffmpeg tool:
# "MouseClick.mp3", a short click (a damped 2.4 kHz ping over a quick noise burst, 60 ms);
# "CountdownSingleShort1.m4a", the countdown's tick (a damped wood-block knock, 1.1 and 2.9 kHz,
# 90 ms, short enough that one tick ends long before the next second);
# "RecordWillTerminate.caf", the hint that a timed recording is about to end (two soft falling
# chimes, 880 then 660 Hz, 0.7 s).
# The results are kept in the tree; run this again only to change a sound.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/sounds"
mkdir -p "$out"
ffmpeg -nostdin -loglevel error -y -f lavfi \
  -i "aevalsrc=0.55*exp(-t*90)*sin(2*PI*2400*t)+0.25*exp(-t*400)*(2*random(0)-1):s=44100:d=0.06" \
  -ac 1 -c:a libmp3lame -b:a 128k "$out/MouseClick.mp3"
ffmpeg -nostdin -loglevel error -y -f lavfi \
  -i "aevalsrc=0.6*exp(-t*55)*sin(2*PI*1100*t)+0.25*exp(-t*120)*sin(2*PI*2900*t)+0.15*exp(-t*900)*(2*random(0)-1):s=44100:d=0.09" \
  -ac 1 -c:a aac -b:a 96k -f ipod "$out/CountdownSingleShort1.m4a"
ffmpeg -nostdin -loglevel error -y -f lavfi \
  -i "aevalsrc=0.4*exp(-t*6)*sin(2*PI*880*t)*lt(t\,0.3)+0.4*exp(-(t-0.3)*6)*sin(2*PI*660*t)*gte(t\,0.3):s=44100:d=0.7" \
  -ac 1 -c:a pcm_s16le -f caf "$out/RecordWillTerminate.caf"
