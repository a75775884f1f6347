#!/usr/bin/env bash
# A build of a built tree without a change: how long it takes, and that it
# does no work.
set -euo pipefail
exec tools/check-rebuild.sh
