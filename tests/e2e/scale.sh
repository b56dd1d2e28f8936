#!/usr/bin/env bash
# The desk at a scale factor (1.5: a 1366×768 laptop with large text, or a 4K screen at 150 %), on
# a 1366×768 screen with a window manager (openbox) and a tray host: every window inside the
# screen's available area (the main window, "수납처리", "수납현황보고서", "보고서", a notice, the
# reminder in "알람 메시지"); the focus after "회원추가" and "수납" pressed from the keyboard; every
# column of "수납처리" whole without a horizontal scroll bar; Esc on the open month calendar of
# "수납현황보고서" and the date picker's pop-up; the calendars' headers. The program's controls are
# read through the accessibility bus, as a screen reader reads them.
#
# Usage: scale.sh <AcademyTimer executable> <scale factor>
# Screenshots scale-<factor>-<window>.png are left in the current directory for people.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # most functions run through check and poll_for
set -euo pipefail

program=$(readlink -f "${1:?usage: scale.sh <AcademyTimer executable> <scale factor>}")
scale=${2:?usage: scale.sh <AcademyTimer executable> <scale factor>}
shots=$PWD
shot_prefix=scale-${scale/./}
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-scale.XXXXXX")
app=$work/program/AcademyTimer
probe=$(dirname "$0")/ui_probe.py
screen_size=1366x768
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"

end_session_on_exit

screenshot() { import -window root "$shots/$shot_prefix-$1.png" || echo "NOTE  screenshot $1 failed"; }
ui() { /usr/bin/python3 "$probe" "$program_pid" "$@"; }

# ---- geometry ----

# The area windows may take: the screen less the tray host's strip, "x y width height".
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{ print $1, $2, $3, $4 }'; }

# A window with its frame, "x y width height".
framed_rect() {
  local x y w h l r t b
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo $((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))
}

inside_work_area() {
  local ax ay aw ah x y w h
  read -r ax ay aw ah < <(work_area)
  read -r x y w h < <(framed_rect "$1")
  echo "      framed $w×$h at $x,$y; available $aw×$ah at $ax,$ay"
  ((x >= ax && y >= ay && x + w <= ax + aw && y + h <= ay + ah))
}

# ---- controls ----

# Program units to screen pixels.
pixels() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s }'; }

focused_on() { [[ $(ui focused) == "$1" ]]; }

# The shown columns of a table end at or before its right edge.
columns_whole() {
  local columns right last
  columns=$(poll_for 5000 ui columns "$1" "$2") || { ui tree >&2; return 1; }
  right=$(head -n1 <<<"$columns")
  last=$(tail -n1 <<<"$columns")
  echo "      table ends at $right; last column: $last"
  ((${last##* } <= right))
}

# No horizontal scroll bar: the strip just above the table's lower edge is the list's own white,
# not a scroll bar's groove.
no_horizontal_scroll_bar() {
  local x y w h colours
  read -r x y w h < <(ui extents "$1" table "$2")
  colours=$(import -window root -crop "$(pixels $((w - 24)))x1+$(pixels $((x + 4)))+$(pixels $((y + h - 6)))" \
    -format '%k' info: 2>/dev/null)
  echo "      colours along the table's lower edge: $colours"
  [[ $colours == 1 ]]
}

gone() { ! viewable "$1"; }
calendar_reads() { [[ $(ui calendar) == "$1" ]]; }
no_calendar() { ! ui calendar >/dev/null; }

# ---- the session ----

install_copy "$program" "$work/program"
start_display || give_up "setup: $session_error"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
helpers+=($!)
wait_until 10000 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' ||
  give_up "setup: openbox manages the screen"
# The accessibility bus lives on a session bus of the test's own.
eval "$(dbus-launch --sh-syntax)"
helpers+=("$DBUS_SESSION_BUS_PID")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR=$scale
start_tray_host || give_up "setup: $session_error"
start_program "$app"
wait_for_tray_icon_answering "$program_pid" || give_up "start: the tray icon appears"
today_header="$(date +%Y)년 $(date +%-m)월"

# ---- the main window ----

timeout 15 "$app" >>"$work/program.log" 2>&1 || true
main=$(poll_for 10000 main_window_of "$program_pid") || give_up "main: a second start shows the main window"
wait_until 5000 viewable "$main" || give_up "main: a second start shows the main window"
sleep 0.5
check "main: inside the available area at scale $scale" inside_work_area "$main"
screenshot main

# ---- "수납처리" ----

collection=$(open_from_tray "$program_pid" "$menu_collection" 수납처리) || give_up "collection: opens from the tray menu"
sleep 0.5
check "collection: inside the available area at scale $scale" inside_work_area "$collection"
check "collection: every column whole" columns_whole 수납처리 "회원 목록"
check "collection: no horizontal scroll bar" no_horizontal_scroll_bar 수납처리 "회원 목록"
screenshot collection

ui focus 수납처리 text 이름 && xdotool type --delay 40 Kim
ui focus 수납처리 text 수강료 && xdotool type --delay 40 150000
ui focus 수납처리 "push button" 회원추가 && xdotool key space
check "collection: the student added from the keyboard is stored" \
  wait_until 10000 test "$(db_rows "$work/program/Timer.mdb" "SELECT count(*) FROM TB_PaymentSet" 2>/dev/null)" = 1
check "collection: the focus stays on \"회원추가\" after it is pressed (on $(ui focused))" \
  wait_until 10000 focused_on "push button|회원추가"
ui focus 수납처리 "push button" 수납 && xdotool key space
notice=$(poll_for 5000 shown_window_of "$program_pid" 타이머) || fail "collection: \"수납\" without a checked student says so"
if [[ -n ${notice:-} ]]; then
  check "notice: inside the available area at scale $scale" inside_work_area "$notice"
  screenshot notice
fi
dismiss_notices "$program_pid" >/dev/null
check "collection: the focus stays on \"수납\" after it is pressed (on $(ui focused))" \
  wait_until 10000 focused_on "push button|수납"
close_with_escape "$collection" || fail "collection: Esc closes it"

# ---- "수납현황보고서" ----

report=$(open_from_tray "$program_pid" "$menu_payment_report" 수납현황보고서) || give_up "payment report: opens from the tray menu"
sleep 0.5
check "payment report: inside the available area at scale $scale" inside_work_area "$report"
read -r x y w h < <(ui extents 수납현황보고서 "push button" 수납월)
xdotool mousemove "$(pixels $((x + w / 2)))" "$(pixels $((y + h / 2)))" click 1
check "payment report: the month calendar's header reads \"$today_header\" (reads \"$(ui calendar)\")" \
  wait_until 5000 calendar_reads "$today_header"
screenshot payment-report
xdotool key Escape
check "payment report: Esc on the open calendar closes the calendar" wait_until 5000 no_calendar
sleep 0.5
check "payment report: ... and not the window" viewable "$report"
close_with_escape "$report" || fail "payment report: Esc then closes it"

# ---- "보고서" ----

attendance=$(open_from_tray "$program_pid" "$menu_attendance" 보고서) || give_up "attendance: opens from the tray menu"
sleep 0.5
check "attendance: inside the available area at scale $scale" inside_work_area "$attendance"
screenshot attendance
opened=$(now_us)
read -r x y w h < <(ui extents 보고서 "spin button" 조회기간)
xdotool mousemove "$(pixels $((x + w - 8)))" "$(pixels $((y + h / 2)))" click 1
if popup=$(poll_for 5000 popup_of "$program_pid" "$opened"); then
  pass "attendance: the date picker's calendar opens"
  sleep 0.3
  screenshot date-picker
  xdotool key Escape
  check "attendance: Esc closes the date picker's calendar" wait_until 5000 gone "$popup"
else
  fail "attendance: the date picker's calendar opens"
fi
sleep 0.5
check "attendance: ... and not the window" viewable "$attendance"
close_with_escape "$attendance" || fail "attendance: Esc then closes it"

# ---- "알람 메시지": the reminder of unpaid tuition at the next start ----

stop_process "$program_pid"
start_program "$app"
if reminder=$(poll_for 20000 alarm_window_of "$program_pid"); then
  sleep 0.5
  check "reminder: inside the available area at scale $scale" inside_work_area "$reminder"
  screenshot reminder
else
  fail "reminder: the unpaid student's reminder shows at the next start"
fi

finish
