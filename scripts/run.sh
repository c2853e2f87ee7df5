#!/usr/bin/env bash
# Sets up, builds and opens the window on the bundled sample list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under xvfb-run (nothing will be visible)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/Sorvinda/Sorvinda
fi
exec build/Sorvinda/Sorvinda
