#!/usr/bin/env bash
# Two real copies of the program, each in a folder of its own, on one throw-away PostgreSQL
# cluster, under a private X server with a tray host. Timers set through the window of the first
# desk show in the second desk's list within 2 seconds; a timer cancelled through the first desk's
# list ("취소", then OK) leaves the second desk's list within 2 seconds; a one-minute timer raises
# the alarm at both desks when it ends. What a desk lists is read off its window on the screen.
#
# Usage: two_desks.sh <AcademyTimer executable>
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: two_desks.sh <AcademyTimer executable>}")
here=$(cd "$(dirname "$0")" && pwd)
shots=$PWD # the screenshot two-desks.png, for people
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-desks.XXXXXX")
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=x_session.sh
source "$here/x_session.sh"
# shellcheck source=desk.sh
source "$here/desk.sh"


start_cluster || give_up "setup: a PostgreSQL cluster starts"
for desk in a b; do
  install_copy "$program" "$work/$desk"
  use_cluster "$work/$desk" "$cluster"
done
start_x_session || give_up "setup: $session_error"

start_program "$work/a/AcademyTimer"
desk_a=$program_pid
main_a=$(poll_for 15000 main_window_of "$desk_a") || give_up "desk a: its main window exists"
start_program "$work/b/AcademyTimer"
desk_b=$program_pid
main_b=$(poll_for 15000 main_window_of "$desk_b") || give_up "desk b: its main window exists"
sleep 2 # both hidden to the tray, both listening
show_main_window_at "$work/a/AcademyTimer" "$main_a" 0 100 || give_up "desk a: its window shows"
show_main_window_at "$work/b/AcademyTimer" "$main_b" 640 100 || give_up "desk b: its window shows"

# A row's name as its width on the screen, once the row shows one.
name_in_row() {
  local width
  width=$(timer_cell_width "$1" 0 "$2") && ((width > 0)) && echo "$width"
}
names_at_b_are() { [[ $(timer_names_shown "$main_b" 2) == "$1" ]]; }
both_list() { [[ $(timer_names_shown "$main_a" 2) == "$1" ]] && names_at_b_are "$1"; }

# Waits until desk b's list shows names of these widths, row by row; into shown_ms, how long after
# the time given that was (-1: not within 5 s).
wait_for_b_to_show() {
  shown_ms=-1
  if wait_until 5000 names_at_b_are "$2"; then shown_ms=$(ms_since "$1"); fi
}

# A long timer to cancel, then a one-minute timer whose alarm both desks raise.
set_timer_in "$main_a" Li 60
set_at=$(now_us)
li=$(poll_for 5000 name_in_row "$main_a" 1) || give_up "desk a: lists the timer set in its window"
wait_for_b_to_show "$set_at" "$li 0"
check "desk b lists desk a's timer within 2 s ($shown_ms ms)" test "$shown_ms" -ge 0 -a "$shown_ms" -le 2000

set_timer_in "$main_a" Parkinson 1
set_at=$(now_us)
park=$(poll_for 5000 name_in_row "$main_a" 2) || give_up "desk a: lists its second timer"
[[ $li != "$park" ]] || give_up "setup: the two names read as different widths ($li, $park)"
wait_for_b_to_show "$set_at" "$li $park"
check "desk b lists desk a's second timer under the first within 2 s ($shown_ms ms)" \
  test "$shown_ms" -ge 0 -a "$shown_ms" -le 2000

# The cancel: the "취소" cell of Li's row at desk a, then OK to the question.
click_timer_cancel "$main_a" 1
if answer_ok "$desk_a" Delete; then
  wait_for_b_to_show "$(now_us)" "$park 0"
  check "the timer cancelled at desk a leaves desk b's list within 2 s ($shown_ms ms)" \
    test "$shown_ms" -ge 0 -a "$shown_ms" -le 2000
  check "both desks list only the timer left" both_list "$park 0"
  import -window root "$shots/two-desks.png" || echo "NOTE  screenshot two-desks.png failed"
  check "the server holds the cancel and the timer left" test \
    "$(server_rows "$cluster" "select TE_NAME, TE_ENABLE from TB_TimerEvent order by TE_Seq" | paste -sd ' ')" \
    = "Li|0 Parkinson|1"
else
  fail "desk a: \"취소\" asks whether to cancel"
fi

# The alarm is due a minute after setting; each desk raises it within about a second of that.
wait_until 75000 alarm_window_of "$desk_a" && a_ms=$(ms_since "$set_at") || a_ms=-1
b_ms=-1
if wait_until 5000 alarm_window_of "$desk_b"; then b_ms=$(ms_since "$set_at"); fi
check "desk a raises the alarm of its own timer a minute after setting it ($a_ms ms)" \
  test "$a_ms" -ge 59000 -a "$a_ms" -le 63000
check "desk b raises the alarm of desk a's timer too ($b_ms ms)" test "$b_ms" -ge 59000 -a "$b_ms" -le 63000
finish
