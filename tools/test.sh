#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero when any fails.
# Options through the environment: BUILD_DIR (default build/ci), ZIVRA_SANITIZE (address|thread),
# JOBS (default: the number of cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash tools/install-deps.sh

build=${BUILD_DIR:-build/ci}
jobs=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths relative to the checkout, so that checkouts in other folders share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIVRA_SANITIZE="${ZIVRA_SANITIZE:-}" \
  -DZIVRA_WARNINGS_AS_ERRORS="${ZIVRA_WARNINGS_AS_ERRORS:-ON}" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# Acceptance runs (label stress) run here at a reduced size (ZIVRA_STRESS_FULL=1 runs them at full
# size, by hand); fuzzing (label fuzz) needs a clang build and is run by hand.
ctest --output-on-failure -j "$jobs" --timeout 600 -LE fuzz
