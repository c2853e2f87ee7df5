#!/usr/bin/env bash
# Sets up, builds and opens the window on the bundled sample list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under xvfb-run (nothing will be visible)." >&2
  exec xvfb-run -a build/Sorvinda/Sorvinda
fi
exec build/Sorvinda/Sorvinda
