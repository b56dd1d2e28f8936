#!/usr/bin/env bash
# Two real copies of the program, each in a folder of its own, on one throw-away PostgreSQL
# cluster, under a private X server with a tray host: a one-minute timer set through the window of
# the first desk raises the alarm at both desks when it ends. (How soon the other desk lists it,
# and a cancel, are checked in-process by tst_server.)
#
# Usage: two_desks.sh <AcademyTimer executable>
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: two_desks.sh <AcademyTimer executable>}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-desks.XXXXXX")
cluster=$work/pg
chmod 755 "$work" # the server runs as nobody and must reach its folder
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=x_session.sh
source "$here/x_session.sh"

end_all() {
  stop_programs
  stop_x_session
  bash "$here/../pg/cluster.sh" stop "$cluster"
  rm -rf "$work"
}
trap end_all EXIT
trap 'exit 130' INT TERM

bash "$here/../pg/cluster.sh" start "$cluster" || give_up "setup: a PostgreSQL cluster starts"
for desk in a b; do
  install_copy "$program" "$work/$desk"
  printf '[Database]\nEngine=PostgreSQL\nConnection=host=%s user=academy dbname=postgres\n' "$cluster" \
    >"$work/$desk/Timer.ini"
done
start_x_session || give_up "setup: $session_error"

start_program "$work/a/AcademyTimer"
desk_a=$program_pid
main_a=$(poll_for 15000 main_window_of "$desk_a") || give_up "desk a: its main window exists"
start_program "$work/b/AcademyTimer"
desk_b=$program_pid
poll_for 15000 main_window_of "$desk_b" >/dev/null || give_up "desk b: its main window exists"
sleep 2 # both hidden to the tray, both listening

# Shows desk a's window (a second start asks the running copy) and sets a timer through it.
set_timer_at_a() {
  timeout 15 "$work/a/AcademyTimer" >>"$work/program.log" 2>&1 || true
  wait_until 5000 viewable "$main_a" || return 1
  timeout 5 xdotool windowfocus --sync "$main_a" || true
  xdotool mousemove --window "$main_a" 120 32 click 1 || true
  sleep 0.2
  xdotool type --delay 40 "$1" || true
  xdotool key Return ctrl+a || true
  xdotool type --delay 40 1 || true
  xdotool key Return || true
}

set_timer_at_a Park || give_up "desk a: its window shows for a timer"
set_at=$(now_us)
# The alarm is due a minute later; each desk raises it within about a second of that.
wait_until 75000 alarm_window_of "$desk_a" && a_ms=$(ms_since "$set_at") || a_ms=-1
b_ms=-1
if wait_until 5000 alarm_window_of "$desk_b"; then b_ms=$(ms_since "$set_at"); fi
check "desk a raises the alarm of its own timer a minute after setting it ($a_ms ms)" \
  test "$a_ms" -ge 59000 -a "$a_ms" -le 63000
check "desk b raises the alarm of desk a's timer too ($b_ms ms)" test "$b_ms" -ge 59000 -a "$b_ms" -le 63000
finish
