#!/usr/bin/env bash
# Checks that building a built tree again is quick and does nothing: a second
# `./x build` without a change must leave ninja with no work (nothing
# recompiled, nothing relinked) and take under LIMIT seconds (5 by default).
# A front end built again to the same bytes must not relink anything either.
#
#   tools/check-rebuild.sh
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=build
limit=${LIMIT:-5}
status=0

./x build >/dev/null

start=$(date +%s%N)
./x build >"$build/rebuild.log" 2>&1
ms=$(( ($(date +%s%N) - start) / 1000000 ))
printf 'second ./x build without a change: %d.%03d s (limit %s s)\n' $((ms / 1000)) $((ms % 1000)) "$limit"
if [ "$ms" -ge $((limit * 1000)) ]; then
  echo "FAIL: it took $ms ms"
  status=1
fi
if grep -qE 'Linking|Building' "$build/rebuild.log"; then
  echo "FAIL: it built something:"
  grep -E 'Linking|Building' "$build/rebuild.log"
  status=1
fi
pending=$(ninja -C "$build" -n)
echo "ninja -n: ${pending##*$'\n'}"
if ! grep -q 'no work to do' <<<"$pending"; then
  echo "FAIL: ninja still has work:"
  echo "$pending"
  status=1
fi

# the front end built again from the same sources: the same bytes, new files
(cd frontend && npm run --silent build >/dev/null)
cmake --build "$build" >"$build/rebuild.log" 2>&1
if grep -q 'Linking' "$build/rebuild.log"; then
  echo "FAIL: a front end of the same bytes relinked:"
  grep 'Linking' "$build/rebuild.log"
  status=1
else
  echo "the front end built again to the same bytes: nothing relinked"
fi
exit $status
