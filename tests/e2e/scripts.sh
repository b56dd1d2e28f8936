#!/usr/bin/env bash
# The README's commands from a fresh copy of the sources: scripts/deps leaves no machine-wide
# setting behind (an earlier version's is taken away), and scripts/run builds the program and its
# modules only, says once that the first build takes a few minutes, and starts the program.
#
# Usage: scripts.sh <source folder>
# Needs root (scripts/deps installs and mends as root); exits 77, "skipped", without it.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # functions run through check and poll_for
set -euo pipefail

source_dir=$(readlink -f "${1:?usage: scripts.sh <source folder>}")
if (($(id -u) != 0)); then
  echo "SKIP  scripts/deps works as root"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-scripts.XXXXXX")
copy=$work/academy-timer
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
end_session_on_exit

# ---- scripts/deps ----

setting=/etc/postgresql-common/createcluster.d/academy-timer-tests.conf
mkdir -p "$(dirname "$setting")"
echo 'create_main_cluster = false' >"$setting" # as an earlier version left it
if "$source_dir/scripts/deps" >"$work/deps.log" 2>&1; then pass "deps: runs"; else fail "deps: runs ($(tail -3 "$work/deps.log"))"; fi
check "deps: no machine-wide $setting is left" test ! -e "$setting"

# ---- scripts/run from a fresh copy ----

mkdir -p "$copy"
(cd "$source_dir" && tar --exclude=./build --exclude=./.git -cf - .) | (cd "$copy" && tar -xf -)
export CCACHE_BASEDIR=$work # the compiler cache serves the copy too
QT_QPA_PLATFORM=offscreen "$copy/scripts/run" >"$work/run.log" 2>&1 &
run_pid=$!
programs+=("$run_pid") # scripts/run becomes the program
started() { [[ $(readlink "/proc/$run_pid/exe" 2>/dev/null) == "$copy/build/bin/AcademyTimer" ]]; }
if wait_until 1200000 started; then
  pass "run: builds and starts build/bin/AcademyTimer"
else
  fail "run: builds and starts build/bin/AcademyTimer ($(tail -5 "$work/run.log"))"
fi
stop_process "$run_pid"
check "run: says on one line that the first build takes a few minutes" \
  test "$(grep -c 'first build takes a few minutes' "$work/run.log")" -eq 1
check "run: the modules are built beside the program" \
  test "$(find "$copy/build/bin" -name 'libacademy-timer-*.so' | wc -l)" -eq 6
built_extra=$(find "$copy/build/bin" -type f \( -name 'tst_*' -o -name '*bench*' \) -printf '%f ' | head -c 200)
check "run: no test program nor the benchmark is built (${built_extra:-none})" test -z "$built_extra"

finish
