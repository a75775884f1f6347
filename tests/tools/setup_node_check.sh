#!/usr/bin/env bash
# ./x setup with a `node` on PATH that states a version: an old or missing
# Node.js stops it in one sentence before any step that needs one, an
# accepted one passes.
set -u
top=$1
real=$(command -v node)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0
while read -r version want; do
  rm -rf "$folder/bin" && mkdir -p "$folder/bin"
  if [ "$version" != none ]; then
    printf '#!/bin/sh\nif [ "$1" = --version ]; then echo v%s; else exec %s "$@"; fi\n' "$version" "$real" >"$folder/bin/node"
    chmod +x "$folder/bin/node"
    path="$folder/bin:$PATH"
  else
    # no node at all: a PATH of the tools x needs without the folder of node
    for tool in bash sed awk grep dpkg-query id cat readlink dirname; do ln -s "$(command -v $tool)" "$folder/bin/$tool"; done
    path="$folder/bin"
  fi
  out=$(PATH=$path "$top/x" setup 2>&1); status=$?
  if [ "$want" = refused ]; then
    if [ $status -eq 0 ] || ! grep -q "The front end needs Node.js 20.19 or newer" <<<"$out" || [ "$(grep -c . <<<"$out")" -ne 1 ]; then
      echo "node $version: want one sentence and a failure, got $status: $out"; failures=$((failures + 1))
    fi
  elif [ $status -ne 0 ]; then
    echo "node $version: want a pass, got $status: $out"; failures=$((failures + 1))
  fi
done <<'TABLE'
18.20.4 refused
20.18.3 refused
21.7.3 refused
22.11.0 refused
none refused
20.19.0 accepted
22.12.0 accepted
24.1.0 accepted
TABLE
[ $failures -eq 0 ] && echo "every case as wanted"
exit $((failures > 0))
