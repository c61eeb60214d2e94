#!/usr/bin/env bash
# Builds (release) and starts the main application. Arguments go to the application.
# VISTREL_JOBS=N caps the build's parallelism (default: all cores), as in the test command.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF -DVISTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VISTREL_JOBS:-$(nproc)}" --target vistrel
exec "$build/bin/vistrel" "$@"
