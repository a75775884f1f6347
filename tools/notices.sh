#!/usr/bin/env bash
# Writes the open-source notices that ship with the program: every Debian
# package whose library the program links, with its copyright file.
set -euo pipefail
out=$1
binary=$2
{
  echo "Drovank (Ostrivelkane) — 오픈소스 고지 / Open-source notices"
  echo
  echo "이 프로그램은 아래의 오픈소스 구성 요소를 씁니다. 각 구성 요소의 저작권과 라이선스 전문이 이어집니다."
  echo "This program uses the open-source components below; each one's copyright and licence text follows."
  echo
  # The packages of the linked libraries, asked of dpkg in one call: a
  # library may be known under /usr/lib or /lib, and by its link or its file.
  libs=$(ldd "$binary" | awk '/=>/ && $3 ~ /^\// {print $3}')
  paths=$( { echo "$libs"; echo "$libs" | xargs readlink -f; } | sed -e 'p' -e 's#^/usr##' | sort -u)
  packages=$(echo "$paths" | xargs dpkg -S 2>/dev/null | cut -d: -f1 | sort -u || true)
  for header in nlohmann-json3-dev libboost1.81-dev libtomlplusplus-dev; do packages="$packages $header"; done
  for pkg in $(echo "$packages" | tr ' ' '\n' | sort -u); do
    file=/usr/share/doc/$pkg/copyright
    [ -f "$file" ] || continue
    echo "================================================================"
    echo "$pkg"
    echo "================================================================"
    cat "$file"
    echo
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
