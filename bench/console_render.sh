#!/usr/bin/env bash
# The console's append path in headless Chromium: a 500-line batch onto
# 10,000 lines, stored and drawn, against one frame at 60 Hz.
set -euo pipefail
. "$(dirname "$0")/common.bash"
cd "$bench_root/frontend"
node e2e/console-bench/measure.mjs
