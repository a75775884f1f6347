#!/usr/bin/env bash
# The files tab over a folder of 10,000 entries (all pages loaded and sorted
# in the page) against `ls -1 | sort` of the same folder, and the frame times
# while scrolling it and a catalog of 1,000 cards, in headless Chromium
# against the web panel of the real program.
set -euo pipefail
. "$(dirname "$0")/common.bash"
cd "$bench_root/frontend"
node e2e/content-bench/measure.mjs
