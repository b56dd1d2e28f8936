#!/usr/bin/env bash
# Start-up time of the real program: from starting the process to its main window being mapped,
# on a private X server with a tray host. The first start in an empty folder (creating the
# database) is shown on its own; the median is over the following starts, as on any later day.
#
# Usage: bench/startup.sh [AcademyTimer executable] [runs]   (default build/bin/AcademyTimer, 5)
# shellcheck source-path=SCRIPTDIR disable=SC2317 # cleanup runs from the trap
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "${1:-$root/build/bin/AcademyTimer}")
runs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-bench.XXXXXX")
app=$work/program/AcademyTimer
# shellcheck source=../tests/e2e/x_session.sh
source "$root/tests/e2e/x_session.sh"

cleanup() {
  stop_programs
  stop_x_session
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Milliseconds from process start to the main window's map, into startup_ms; ends the copy after.
time_one_start() {
  local started main mapped
  started=$(now_us)
  start_program "$app"
  if ! main=$(poll_for 15000 main_window_of "$program_pid") ||
    ! mapped=$(poll_for 15000 event_time MapNotify "$main" "$started"); then
    echo "the main window did not map; program output:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  startup_ms=$(((mapped - started) / 1000))
  stop_process "$program_pid"
}

install_copy "$program" "$work/program"
start_x_session || {
  echo "setup failed: $session_error" >&2
  exit 1
}

time_one_start
echo "first start, new folder: $startup_ms ms"
times=()
for ((i = 0; i < runs; i++)); do
  time_one_start
  times+=("$startup_ms")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }')
echo "start to main window mapped, $runs starts: ${times[*]} ms"
echo "median: $median ms"
