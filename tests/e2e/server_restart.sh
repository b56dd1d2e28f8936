#!/usr/bin/env bash
# The real program on a throw-away PostgreSQL cluster, under a private X server with a tray host:
# the server is stopped (pg_ctl stop -m fast) while the desk collects the tuition of 300 students.
# The operator gets the lost-connection notice once, not once per student; every student is paid
# whole or not at all; the countdown of the timers listed goes on while the server is away, and
# another action meanwhile brings no further notice. Once the server is started again the timer set
# while it was away is stored by itself, the log says once that the server is back, and the next
# timer set is stored, without restarting the program. Then every server process is stopped
# (SIGSTOP) for 20 s: the countdown goes on while a statement waits, and an alarm due meanwhile is
# raised on time.
#
# Usage: server_restart.sh <AcademyTimer executable>
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: server_restart.sh <AcademyTimer executable>}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-restart.XXXXXX")
app_dir=$work/desk
students=300
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=x_session.sh
source "$here/x_session.sh"
# shellcheck source=desk.sh
source "$here/desk.sh"


rows() { server_rows "$cluster" "$1" | paste -sd ' '; }
# Students whose newest payment row is not their last paid month and day (none: both empty).
disagreeing_students() {
  rows "select count(*) from TB_PaymentSet s left join (
          select PS_SEQ, MP_MONTH, MP_PAYDAY, row_number() over (partition by PS_SEQ
                 order by MP_MONTH desc, MP_SEQ desc) as newest from TB_MonthPaymentList) p
          on p.PS_SEQ = s.PS_SEQ and p.newest = 1
        where coalesce(p.MP_MONTH, '') <> coalesce(s.PS_LASTPAYMONTH, '')
           or coalesce(p.MP_PAYDAY, '') <> coalesce(s.PS_LASTPAYDAY, '')"
}
stored_timers() { rows "select TE_NAME from TB_TimerEvent order by TE_Seq"; }
timers_stored_are() { [[ $(stored_timers) == "$1" ]]; }
lost_lines_logged() {
  cat "$app_dir"/Log/DB*.log 2>/dev/null | grep -c -e 'server closed the connection' -e 'no connection to the server'
}
alive() { ! exited "$1"; }

start_cluster || give_up "setup: a PostgreSQL cluster starts"
install_copy "$program" "$app_dir"
use_cluster "$app_dir" "$cluster"
start_x_session || give_up "setup: $session_error"

start_program "$app_dir/AcademyTimer"
desk=$program_pid
main=$(poll_for 15000 main_window_of "$desk") || give_up "setup: the main window exists"
wait_for_tray_icon "$desk" || give_up "setup: the program shows its tray icon"
# Unpaid students, added once the program has made its tables (so no reminder opens at start).
server_rows "$cluster" "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE)
  select s, '학생' || s, 1, 100000, 1 from generate_series(1, $students) s" >/dev/null ||
  give_up "setup: students added on the server"
show_main_window_at "$app_dir/AcademyTimer" "$main" 0 100 || give_up "setup: the main window shows"
set_timer_in "$main" Kim 30
wait_until 5000 timers_stored_are Kim || give_up "setup: a timer set in the window is stored"

# ---- the server stops while the tuition of every student is collected ----

window=$(open_from_tray "$desk" "$menu_collection" 수납처리) || give_up "setup: the collection window opens"
xdotool windowmove --sync "$window" 455 100 || true # the main window's countdown stays in sight
sleep 0.5 # the list has loaded
{ collection_check_all "$window" && sleep 0.2 && collection_pay "$window"; } || give_up "setup: \"수납\" is pressed"
answer_ok "$desk" '수납( |$)' || give_up "setup: \"수납\" asks before collecting"
server down || give_up "setup: the server stops"
while_paying=$(answer_notices "$desk" 3000)
check "the countdown goes on while the server is away" timer_cell_changes "$main" 3 1 2500
close_with_escape "$window" || true
set_timer_in "$main" Lee 30
while_setting=$(answer_notices "$desk" 2000)
check "the lost server brings one notice in all ($while_paying while paying, $while_setting on a timer set after)" \
  test $((while_paying + while_setting)) -eq 1
check "the failed statements are logged as a lost connection ($(lost_lines_logged) lines)" \
  test "$(lost_lines_logged)" -ge 1

# ---- the server starts again ----

server up || give_up "the server starts again"
echo "students paid before the server stopped: $(rows "select count(*) from TB_MonthPaymentList") of $students"
check "every student is paid whole or not at all ($(disagreeing_students) disagree)" \
  test "$(disagreeing_students)" = 0
check "the timer set while the server was away is stored once it is back, before anything else" \
  wait_until 8000 timers_stored_are "Kim Lee"
back_lines() { cat "$app_dir"/Log/DB*.log 2>/dev/null | grep -c 'DBConnectionBack()'; }
check "the log says once that the server is back ($(back_lines) lines)" test "$(back_lines)" -eq 1
set_timer_in "$main" Park 30
check "the first timer set once the server is back is stored, without restarting the program" \
  wait_until 5000 timers_stored_are "Kim Lee Park"
notices=$(answer_notices "$desk" 1000)
check "and it brings no notice ($notices)" test "$notices" -eq 0
check "the countdown still goes on" timer_cell_changes "$main" 3 1 2500

# ---- the server paused (SIGSTOP on every server process) for 20 s ----

# Another desk's timer that ends within the pause, listed here through the server's news of it.
names_listed() {
  local row count=0
  for row in 1 2 3 4 5; do (($(timer_cell_width "$main" 0 "$row") > 0)) && count=$((count + 1)); done
  echo "$count"
}
listed_more_than() { (($(names_listed) > $1)); }
listed=$(names_listed)
due_s=$(($(date +%s) + 8))
stamp() { date -d "@$1" +%Y%m%d%H%M%S; }
server_rows "$cluster" "insert into TB_TimerEvent select '$(date -d "@$due_s" +%Y%m%d)', max(TE_Seq) + 1, 'Due',
  '$(stamp $((due_s - 60)))', '$(stamp "$due_s")', 1 from TB_TimerEvent; NOTIFY academy_timers" >/dev/null
wait_until 3000 listed_more_than "$listed" || give_up "setup: another desk's timer is listed"

server pause || give_up "setup: the server pauses"
paused=$(now_us)
set_timer_in "$main" Choi 30 # its statement waits for the server
check "the countdown goes on while a statement waits for the paused server" timer_cell_changes "$main" 3 1 2500
if wait_until 15000 alarm_window_of "$desk"; then
  late_ms=$(($(now_us) / 1000 - due_s * 1000))
  check "the timer due during the pause raises its alarm on time (${late_ms} ms after its end)" \
    test "$late_ms" -ge 0 -a "$late_ms" -le 2000
else
  fail "the timer due during the pause raises its alarm"
fi
while (($(now_us) - paused < 20000000)); do sleep 0.2; done
server resume || give_up "the server goes on"
check "the timer set during the pause is stored once the server goes on" \
  wait_until 10000 timers_stored_are "Kim Lee Park Due Choi"
check "the program still runs" alive "$desk"
finish
