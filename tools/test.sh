#!/usr/bin/env bash
# Sets up, builds and runs every test, then the headless self-check run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh default
export SDL_VIDEODRIVER=offscreen
# Each test runs once: one that can fail under load waits on its condition instead.
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600

# The self-check must reach its end line and exit 0.
log=build/prueba.log
set +e
timeout 900 ./build/vorsa --prueba </dev/null >"$log" 2>&1
rc=$?
set -e
tail -n 5 "$log"
if [ $rc -ne 0 ]; then
  echo "[prueba] la comprobación terminó con el código $rc" >&2
  exit 1
fi
if [ "$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)" != "[prueba] FIN OK" ]; then
  echo "[prueba] falta la línea final" >&2
  exit 1
fi
