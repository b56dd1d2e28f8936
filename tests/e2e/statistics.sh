#!/usr/bin/env bash
# The statistics window of the real program on a private X server: opened from the tray menu, a
# click on a month's bar opens the payment report, a click on a day's bar the attendance report; a
# copy without its charts module still opens the window. Screenshots e2e-statistics.png,
# e2e-statistics-report.png and e2e-statistics-no-charts.png are left in the current directory.
#
# Usage: statistics.sh <AcademyTimer executable>
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: statistics.sh <AcademyTimer executable>}")
shots=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-statistics.XXXXXX")
app_dir=$work/program
database=$app_dir/Timer.mdb

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"
end_session_on_exit

# Payments in every month of this year (so every column has a bar), timers on every day of this
# month; every student has paid this month, so no unpaid reminder opens over the windows.
seed() {
  /usr/bin/python3 - "$database" <<'PY'
import datetime, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
today = datetime.date.today()
this_month, this_day = today.strftime("%Y%m"), today.strftime("%Y%m%d")
for s in range(1, 4):
    db.execute("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY,"
               " PS_STATE) values (?, ?, 1, 100000, ?, ?, 1)", (s, "학생%d" % s, this_month, this_day))
for m in range(1, 13):
    month = "%04d%02d" % (today.year, m)
    for s in range(1, 4):
        db.execute("insert into TB_MonthPaymentList values (?, ?, ?, ?, 1, 100000)", (month, s, s, month + "05"))
first = today.replace(day=1)
for d in range(0, 28):
    day = (first + datetime.timedelta(days=d)).strftime("%Y%m%d")
    db.execute("insert into TB_TimerEvent values (?, 1, '학생1', ?, ?, 1)", (day, day + "150000", day + "160000"))
db.commit()
PY
}

# Where the window's charts stand: the top panel and the tabs above the page, the value labels to
# the left of the plot, whose columns share its width.
window_width() { xwininfo -id "$1" | awk '/Width:/ { print $NF }'; }
click_column() {
  local window=$1 column=$2 columns=$3 y=$4 left=110 right
  right=$(($(window_width "$window") - 40))
  xdotool mousemove --window "$window" $((left + (right - left) * (2 * column + 1) / (2 * columns))) "$y" click 1
}

install_copy "$program" "$app_dir"
start_x_session || give_up "setup: $session_error"
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "setup: the program starts and shows its tray icon"
stop_process "$program_pid"
seed
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "setup: the program starts again"

statistics=$(open_from_tray "$program_pid" "$menu_statistics" 통계) || give_up "the tray menu's 통계 opens the window 통계"
pass "the tray menu's 통계 opens the window 통계"
sleep 1 # the charts are drawn
import -window "$statistics" "$shots/e2e-statistics.png" || echo "NOTE  screenshot failed"

click_column "$statistics" 2 12 300
report=$(poll_for 10000 shown_window_of "$program_pid" 수납현황보고서) || true
check "a click on March's bar opens the payment report" test -n "$report"
if [[ -n $report ]]; then
  sleep 0.5
  import -window "$report" "$shots/e2e-statistics-report.png" || true
  close_with_escape "$report"
fi

# The attendance tab: its tab sits right of "수납" at the top left of the page.
xdotool mousemove --window "$statistics" 75 60 click 1
sleep 0.5
click_column "$statistics" 9 "$(python3 -c 'import calendar, datetime; t = datetime.date.today(); print(calendar.monthrange(t.year, t.month)[1])')" 200
report=$(poll_for 10000 shown_window_of "$program_pid" 보고서) || true
check "a click on a day's bar opens the attendance report" test -n "$report"
[[ -n $report ]] && close_with_escape "$report"
check "the statistics window stays open" viewable "$statistics"
close_with_escape "$statistics"

# ---- a copy without its charts module ----

# The window still opens, each chart's place says why there is no chart, the program runs on.
stop_process "$program_pid"
rm -f "$app_dir"/libacademy-timer-charts.so
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "without the charts module: the program starts"
statistics=$(open_from_tray "$program_pid" "$menu_statistics" 통계) || true
check "without the charts module: the tray menu's 통계 opens the window" test -n "$statistics"
if [[ -n $statistics ]]; then
  sleep 0.5
  import -window "$statistics" "$shots/e2e-statistics-no-charts.png" || echo "NOTE  screenshot failed"
  xdotool mousemove --window "$statistics" 75 60 click 1 # the attendance tab tries its charts
  sleep 0.5
  check "without the charts module: the window stays open on the attendance tab" viewable "$statistics"
  close_with_escape "$statistics"
fi
check "without the charts module: the log names the missing module" \
  grep -q "모듈 파일을 찾을 수 없습니다.*libacademy-timer-charts.so" "$work/program.log"
check "without the charts module: the program is still running" running "$program_pid"
finish
