#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the Windows program's pictures from the desktop pictures in ui/resources: the five
# button pictures (24 x 24, as the Qt window draws them) and the program's icon, the
# Program picture in the sizes Explorer and the task bar ask for. The .ico files are kept in
# the tree, so that the Windows build needs neither tool; run this after changing a picture.
#   needs: librsvg2-bin (rsvg-convert), imagemagick (convert)
set -euo pipefail
cd "$(dirname "$0")"
src=../../resources
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for name in open program test restart stop; do
  rsvg-convert -w 24 -h 24 -o "$tmp/$name.png" "$src/$name.svg"
  convert "$tmp/$name.png" "$name.ico"
done
sizes=()
for size in 16 24 32 48 256; do
  rsvg-convert -w "$size" -h "$size" -o "$tmp/icon-$size.png" "$src/program.svg"
  sizes+=("$tmp/icon-$size.png")
done
convert "${sizes[@]}" tavrino.ico
