#!/usr/bin/env bash
# A build of a built tree without a change: how long it takes, and that it
# does no work.
set -euo pipefail
. "$(dirname "$0")/common.bash"
"$bench_root/tools/check-rebuild.sh"
