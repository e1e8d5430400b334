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

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIVRA_SANITIZE="${ZIVRA_SANITIZE:-}" >/dev/null
# Warnings are errors: a compiler warning of our own code fails the run (production and tests).
# The build output is read rather than the flags changed, so that every checkout keeps sharing one
# compiler cache (ccache replays the warnings of a cached object). -DZIVRA_WARNINGS_AS_ERRORS=ON
# gives the same rule as -Werror in a build of one's own.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$build" -j "$jobs" 2>&1 | tee "$log"
if grep -E '(^|/)[^ ]+:[0-9]+:[0-9]+: warning:' "$log" >/dev/null; then
  echo "the build has compiler warnings (warnings are errors):" >&2
  grep -E '(^|/)[^ ]+:[0-9]+:[0-9]+: warning:' "$log" >&2
  exit 1
fi
cd "$build"
# Acceptance runs (label stress) run here at a reduced size (ZIVRA_STRESS_FULL=1 runs them at full
# size, by hand); fuzzing (label fuzz) needs a clang build and is run by hand.
ctest --output-on-failure -j "$jobs" --timeout 600 -LE fuzz
