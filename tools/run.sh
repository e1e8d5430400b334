#!/usr/bin/env bash
# The run command: builds the program, lays out build/run/ (the install folder with the program,
# its skins, texts and tools, the registry with "AppPath", a global Config.ini naming the local test
# cloud and its authority), starts the test cloud with the demo seed and then the program: on the
# display of DISPLAY until Enter is pressed, else on a virtual display of its own, where it saves
# a screenshot and says where. It stops the program with its verb "stop", then the cloud.
#
#   tools/run.sh [--lang zh|en] [--build-dir DIR] [--virtual] [--fresh]
#
# --virtual takes the virtual display even when DISPLAY is set; RUN_DIR moves build/run.
#
# The demo account (demo / demo-pass) has the remembered sign-in of a previous run, with "remember
# password" and "sign in automatically" on, so the program signs in by itself and lands in its main
# window; --fresh starts as on a new machine, at the empty login window.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build/ci}"
LANGUAGE="en"
FRESH=""
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) LANGUAGE="$2"; shift 2 ;;
    --build-dir) BUILD_DIR="$2"; shift 2 ;;
    --virtual) unset DISPLAY; shift ;;
    --fresh) FRESH=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$LANGUAGE" in
  zh) LOCALE="zh_CN.UTF-8" ;;
  en) LOCALE="en_US.UTF-8" ;;
  *) echo "--lang is zh or en" >&2; exit 2 ;;
esac

bash "$ROOT/tools/install-deps.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The build is quiet unless it fails; then its output says why.
BUILD_LOG="$(mktemp)"
if ! cmake --build "$BUILD_DIR" -j"${JOBS:-3}" --target zivra testcloud Quillet zivra_cmd zivra_schtasks zivra_taskkill \
  zivra_explorer zivra_screenshot zivra_run_helper >"$BUILD_LOG" 2>&1; then
  cat "$BUILD_LOG" >&2
  rm -f "$BUILD_LOG"
  echo "the build failed" >&2
  exit 1
fi
rm -f "$BUILD_LOG"

RUN="${RUN_DIR:-$ROOT/build/run}"
INSTALL="$RUN/zivra"
rm -rf "$RUN"
mkdir -p "$INSTALL" "$RUN/local" "$RUN/registry" "$RUN/runtime" "$RUN/tasks"
chmod 700 "$RUN" "$RUN/runtime"
cp -r "$ROOT/zivra/skin" "$ROOT/zivra/Language" "$INSTALL/"
find "$INSTALL/skin" -name '*.lint' -delete
cp "$BUILD_DIR/zivra/shell/zivra.exe" "$INSTALL/"
cp "$BUILD_DIR/quillet/Quillet.dll" "$INSTALL/"
cp "$ROOT/common/foundation/log4cpp.conf" "$INSTALL/"
for tool in cmd.exe schtasks.exe taskkill.exe explorer.exe; do cp "$BUILD_DIR/platform/shell/$tool" "$INSTALL/"; done

# Everything of the run stays below build/run: drive C: is that folder.
export ZIVRA_DRIVES="C=$RUN"
export ZIVRA_LOCALAPPDATA="$RUN/local"
export ZIVRA_REGISTRY_DIR="$RUN/registry"
export ZIVRA_RUNTIME_DIR="$RUN/runtime"
export ZIVRA_TASKS_DIR="$RUN/tasks"
export ZIVRA_INSTALL_DIR="$INSTALL"

cleanup() {
  [ -n "${PROGRAM_PID:-}" ] && kill "$PROGRAM_PID" 2>/dev/null || true
  [ -n "${CLOUD_PID:-}" ] && kill "$CLOUD_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

"$BUILD_DIR/tools/testcloud/testcloud" --data "$RUN/cloud" --port 0 --seed "$ROOT/tools/testcloud/seed-demo.json" \
  >"$RUN/cloud.out" 2>"$RUN/cloud.err" &
CLOUD_PID=$!
for _ in $(seq 1 300); do
  [ -s "$RUN/cloud.out" ] && break
  kill -0 "$CLOUD_PID" 2>/dev/null || { cat "$RUN/cloud.err" >&2; exit 1; }
  sleep 0.1
done
BASE="$(head -n1 "$RUN/cloud.out")"
[ -n "$BASE" ] || { echo "the test cloud did not start" >&2; exit 1; }
printf '[NETWORK]\r\nStorageServerURL=%s/api/v2\r\nCAPath=%s\r\n' "$BASE" "$RUN/cloud/ca.pem" >"$INSTALL/Config.ini"
# Fault reports go to the test cloud, with the secret it shares (its defaults).
SECRETS="$ROOT/tools/testcloud/FaultReportSecret.h"
AUTH_TEXT="$(sed -n 's/.*kFaultReportAuthText = "\(.*\)";/\1/p' "$SECRETS")"
AUTH_SUFFIX="$(sed -n 's/.*kFaultReportKeySuffix = "\(.*\)";/\1/p' "$SECRETS")"
printf '[FAULTREPORT]\r\nFaultReportUrl=%s\r\nAuthText=%s\r\nAuthKeySuffix=%s\r\n' "$BASE" "$AUTH_TEXT" "$AUTH_SUFFIX" \
  >>"$INSTALL/Config.ini"

# The install folder as the installer records it.
"$BUILD_DIR/tools/run/zivra_run_helper" install-folder 'C:\zivra\'
# The remembered sign-in of a previous run of the demo account (its id in seed-demo.json), written
# as the program writes it: the window then signs in by itself.
if [ -z "$FRESH" ]; then
  "$BUILD_DIR/tools/run/zivra_run_helper" remember-signin 1001 demo demo-pass ||
    { echo "the remembered sign-in cannot be written" >&2; exit 1; }
fi

PROGRAM="$INSTALL/zivra.exe"
SCREENSHOT=""
if [ -z "${DISPLAY:-}" ]; then
  # A virtual display of our own; it tells its number once it takes connections.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 -nocursor >/dev/null 2>&1 3>"$RUN/display" &
  XVFB_PID=$!
  for _ in $(seq 1 300); do [ -s "$RUN/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$RUN/display")"
  SCREENSHOT="$RUN/zivra-$LANGUAGE.png"
fi

env LC_ALL="$LOCALE" LANG="$LOCALE" "$PROGRAM" start >"$RUN/zivra.out" 2>&1 &
PROGRAM_PID=$!
# Fresh, the login window is up once the program has recorded it and shows it; else the main
# window ("Zivra") once the automatic sign-in is through.
if [ -n "$FRESH" ]; then
  WAIT=(wait-shown 120)
else
  WAIT=(wait-titled 120 Zivra)
fi
if ! "$BUILD_DIR/tools/run/zivra_run_helper" "${WAIT[@]}"; then
  echo "zivra showed no window; see $RUN/zivra.out and the logs in $RUN/local/Zivra" >&2
  exit 1
fi

if [ -n "$SCREENSHOT" ]; then
  # Shown is not yet drawn: the screenshot waits for the window's first picture.
  "$BUILD_DIR/tools/run/zivra_screenshot" --drawn "$SCREENSHOT"
  echo "zivra ran on a virtual display; its screenshot: $SCREENSHOT"
else
  echo "zivra runs on $DISPLAY (test cloud at $BASE, account demo / demo-pass); press Enter to stop it."
  read -r _
fi
"$PROGRAM" stop || true
wait "$PROGRAM_PID" 2>/dev/null || true
PROGRAM_PID=""
