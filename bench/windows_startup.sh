#!/usr/bin/env bash
# Start-up of the Windows program under Wine beside a bare Qt window with a tray icon under Wine,
# both from the same toolchain: from starting the process to its window "타이머" being mapped on a
# private X server, median over BENCH_STARTS starts (default 5) each, taken in turn. Each start is
# in a fresh copy's folder of its own after a first start has made the database.
# Usage: bench/windows_startup.sh <build-windows folder>   (after scripts/windows)
set -euo pipefail
build=$(cd "$1" && pwd)
starts=${BENCH_STARTS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-winbench.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
display_number=$(( 500 + RANDOM % 400 ))
Xvfb ":$display_number" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=":$display_number"
wineboot -i >/dev/null 2>&1
wineserver -w # wineboot's server ends first
wineserver -p 600
cp -r "$build/bin" "$work/program"

# Milliseconds from the start to the window mapped; the program is ended after.
time_to_window() {
  local start end pid
  start=$(date +%s%N)
  (cd "$work/program" && exec wine "$1" >/dev/null 2>&1) &
  pid=$!
  # xdotool's own --sync looks only twice a second
  for _ in $(seq 3000); do
    xdotool search --onlyvisible --name '^타이머$' >/dev/null 2>&1 && break
    sleep 0.02
  done
  end=$(date +%s%N)
  wine taskkill /F /IM "$1" >/dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  sleep 1
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

time_to_window AcademyTimer.exe >/dev/null # makes the database, warms the caches
time_to_window bench_bare_window.exe >/dev/null
program=() bare=()
for _ in $(seq "$starts"); do
  program+=("$(time_to_window AcademyTimer.exe)")
  bare+=("$(time_to_window bench_bare_window.exe)")
done
p=$(printf '%s\n' "${program[@]}" | median)
b=$(printf '%s\n' "${bare[@]}" | median)
echo "Windows start-up under Wine: program ${p} ms (${program[*]}), bare window ${b} ms (${bare[*]})," \
  "ratio $(awk -v p="$p" -v b="$b" 'BEGIN {printf "%.2f", p / b}')x (goal at most 1.1x)"
