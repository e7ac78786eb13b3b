#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the Windows program's screenshots in docs/ (`scripts/screenshots.sh --windows`): the
# real tavrino.exe of the mingw-w64 build under wine, with a window manager on a virtual X
# server, against the simulated panel on a pseudo-terminal mapped as COM1:
#   docs/windows-port-dialog.png   the port dialog: the device beside each port, greyed ones
#                                  with their reason
#   docs/windows-question.png      a question box of a Program run
#   docs/windows-main-window.png   the main window after the run
#   docs/windows-restore.png       the chooser of Programming > Restore settings...
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

if [ -z "${TAVRINO_SHOTS_DISPLAY:-}" ]; then
  bash scripts/deps.sh g++-mingw-w64-x86-64-posix wine64 wine xvfb xauth openbox xdotool \
    x11-apps x11-utils netpbm
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "$(nproc)" --target tavrino-panel tavrino-pack
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
  cmake --build build-windows -j "$(nproc)" --target tavrino
  TAVRINO_SHOTS_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x600x24" bash "$0"
fi

native="$(cd build && pwd)"
exe="$(cd build-windows/app && pwd)/tavrino.exe"
work="$(mktemp -d "${TMPDIR:-/tmp}/shot-windows.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  WINEPREFIX="$work/wine" wineserver -k >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="

# The first visible window whose title matches, within the given seconds; nothing if none.
window_named() {
  local w=""
  for _ in $(seq $(($2 * 10))); do
    w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)"
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
need() {
  [ -n "$1" ] || { echo "screenshots: no window \"$2\"" >&2; exit 1; }
}

# The screen around the given windows, the window manager's frames included.
shoot() {
  local out="$1" x0=100000 y0=100000 x1=0 y1=0 X Y WIDTH HEIGHT
  shift
  for w in "$@"; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    ((X < x0)) && x0=$X
    ((Y < y0)) && y0=$Y
    ((X + WIDTH > x1)) && x1=$((X + WIDTH))
    ((Y + HEIGHT > y1)) && y1=$((Y + HEIGHT))
  done
  x0=$((x0 > 8 ? x0 - 8 : 0))
  y0=$((y0 > 40 ? y0 - 40 : 0))
  # The root picture may leave a window black (the X server keeps its pixels apart until
  # it is drawn over): each window's own picture goes over it at its place.
  xwd -root -silent | xwdtopnm 2>/dev/null > "$work/root.pnm"
  for w in "$@"; do
    local ax ay
    ax="$(xwininfo -id "$w" | awk '/Absolute upper-left X/ {print $4}')"
    ay="$(xwininfo -id "$w" | awk '/Absolute upper-left Y/ {print $4}')"
    xwd -id "$w" -silent | xwdtopnm 2>/dev/null > "$work/window.pnm"
    pnmpaste "$work/window.pnm" "$ax" "$ay" "$work/root.pnm" > "$work/pasted.pnm"
    mv "$work/pasted.pnm" "$work/root.pnm"
  done
  pamcut -left "$x0" -top "$y0" -width $((x1 - x0 + 16)) -height $((y1 - y0 + 8)) \
    "$work/root.pnm" | pnmtopng > "$out"
  echo "wrote $out"
}

openbox > /dev/null 2>&1 &
pids+=($!)
wineboot -i > /dev/null 2>&1
wineserver -w

# A firmware file, a panel with an older program on COM1, and COM1 mapped to it.
write_sample_program "$work/program.bin"
"$native/tools/tavrino-pack" "$work/sample.17" "$work/program.bin" --stamp 1.04.02:1 > /dev/null
"$native/sim/tavrino-panel" --link "$work/com1" --program-version 1.03.05:0 --settings 103 \
  > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/com1" ] && break; sleep 0.1; done
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(readlink -f "$work/com1")" \
  /f > /dev/null
wineserver -k > /dev/null 2>&1
wineserver -w

wine "$exe" "$(winepath -w "$work/sample.17")" > "$work/out.txt" 2>&1 &
pids+=($!)
main="$(window_named '^Tavrino$' 60)"
need "$main" Tavrino
sleep 1
xdotool windowactivate --sync "$main" key ctrl+p

ports="$(window_named '^Choose port$' 30)"
need "$ports" "Choose port"
sleep 1
shoot docs/windows-port-dialog.png "$ports"
# COM1, then OK.
xdotool windowactivate --sync "$ports" key alt+1 key Return

# The run asks before it changes the panel's program and its settings; the first question
# goes into the picture, every question is answered Yes, the closing box is closed.
shot_question=0
for _ in $(seq 120); do
  question="$(xdotool search --onlyvisible --name '^Question$' 2>/dev/null | tail -1 || true)"
  if [ -n "$question" ]; then
    sleep 1
    if ((shot_question == 0)); then
      shoot docs/windows-question.png "$main" "$question"
      shot_question=1
    fi
    xdotool windowactivate --sync "$question" key Return
    continue
  fi
  info="$(xdotool search --onlyvisible --name '^Information$' 2>/dev/null | tail -1 || true)"
  if [ -n "$info" ] && [ "$(xdotool getwindowname "$main")" = "Tavrino" ]; then
    sleep 1
    xdotool windowactivate --sync "$info" key Return
    break
  fi
  sleep 1
done
((shot_question)) || echo "screenshots: the run asked no question" >&2
sleep 2
shoot docs/windows-main-window.png "$main"

# Programming > Restore settings... (the menu's mnemonics: Alt+P, then I).
xdotool windowactivate --sync "$main" key alt+p key i
restore="$(window_named '^Choose settings backup$' 30)"
need "$restore" "Choose settings backup"
sleep 2
shoot docs/windows-restore.png "$restore"
xdotool windowactivate --sync "$restore" key Escape
sleep 1
xdotool windowactivate --sync "$main" key alt+F4
