#!/usr/bin/env bash
# The desk at a scale factor (1.5: a 1366×768 laptop with large text, or a 4K screen at 150 %), on
# a 1366×768 screen with a window manager (openbox) and a tray host: every window inside the
# screen's available area (the main window, "수납처리", "수납현황보고서", "보고서", "통계", a notice,
# the reminder and alarms in "알람 메시지"); the focus after "회원추가" and "수납" pressed from the
# keyboard; every column of "수납처리" and "보고서" whole without a horizontal scroll bar; Esc on
# the open month calendar of "수납현황보고서" and the date picker's pop-up; the calendars' headers;
# "통계" with both attendance charts tall enough to read and each tab's own controls alone; alarm
# windows showing long names ("남궁민재(고1)", 20 characters) whole. The program's controls are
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

# The name's blue ink in its label is as wide as the name drawn whole (one line, 40 px of the
# program) in the font fontconfig gives Korean text, as Qt does: a cut name is narrower by a part
# of a character at least. The label blinks: it is looked at while shown.
name_whole() {
  local x y w h ink_w ink_h ink_x ink_y whole font
  read -r x y w h < <(ui extents "알람 메시지" label "$1") || return 1
  IFS='x+' read -r ink_w ink_h ink_x ink_y < <(import -window root png:- 2>/dev/null | convert - \
    -crop "$(pixels "$w")x$(pixels "$h")+$(pixels "$x")+$(pixels "$y")" +repage \
    -fuzz 25% -fill white +opaque 'rgb(0,102,204)' -trim -format '%@' info: 2>/dev/null)
  font=$(fc-match -f '%{file}' ':lang=ko')
  whole=$(convert -density 72 -font "$font" -pointsize "$(pixels 40)" label:"$1" -trim -format '%w' info:)
  echo "      label $(pixels "$w")×$(pixels "$h") px; the name's ink ${ink_w}×${ink_h} px, whole $whole px"
  # Qt and ImageMagick round each glyph's advance their own way: a few pixels in a hundred.
  local slack=$((whole / 25 + 4))
  ((ink_w >= whole - slack && ink_w <= whole + slack))
}

# The label lies within the window (x y width height on the screen).
label_inside() {
  local x y w h wx wy ww wh
  read -r x y w h < <(ui extents "알람 메시지" label "$2") || return 1
  read -r wx wy ww wh < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
  x=$(pixels "$x") y=$(pixels "$y") w=$(pixels "$w") h=$(pixels "$h")
  echo "      label $w×$h at $x,$y; window $ww×$wh at $wx,$wy"
  ((x >= wx && y >= wy && x + w <= wx + ww + 1 && y + h <= wy + wh + 1))
}

# A shown object at least so many of the program's units high.
at_least_high() {
  local x y w h
  read -r x y w h < <(ui extents "$1" "$2" "$3") || return 1
  echo "      $3 ${w}×${h} at $x,$y"
  ((h >= $4))
}
showing() { ui showing "$@"; }
not_showing() { ! ui showing "$@"; }

# A running timer of today ending some seconds from now.
store_timer() {
  db_rows "$work/program/Timer.mdb" "insert into TB_TimerEvent values (strftime('%Y%m%d', 'now', 'localtime'), $1,
    '$2', strftime('%Y%m%d%H%M%S', 'now', 'localtime'), strftime('%Y%m%d%H%M%S', 'now', 'localtime', '+$3 seconds'), 1)"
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
check "attendance: every column whole" columns_whole 보고서 "출결 목록"
check "attendance: no horizontal scroll bar" no_horizontal_scroll_bar 보고서 "출결 목록"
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

# ---- "통계" ----

statistics=$(open_from_tray "$program_pid" "$menu_statistics" 통계) || give_up "statistics: opens from the tray menu"
sleep 0.5
check "statistics: inside the available area at scale $scale" inside_work_area "$statistics"
check "statistics: \"연도\" on the collections' tab" showing 통계 "spin button" 연도
check "statistics: ... and not \"조회기간\"" not_showing 통계 "spin button" 조회기간
read -r x y w h < <(ui extents 통계 "page tab" 출결)
xdotool mousemove "$(pixels $((x + w / 2)))" "$(pixels $((y + h / 2)))" click 1
check "statistics: the day chart is tall enough to read" wait_until 5000 at_least_high 통계 "layered pane" "일별 수업*" 200
check "statistics: the hour chart is tall enough to read" at_least_high 통계 "layered pane" "시간대별 등원*" 200
check "statistics: \"조회기간\" on the attendance's tab" showing 통계 "spin button" 조회기간
check "statistics: ... and not \"연도\"" not_showing 통계 "spin button" 연도
sleep 0.5
screenshot statistics-attendance
close_with_escape "$statistics" || fail "statistics: Esc closes it"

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

# ---- "알람 메시지": long names read whole ----

# The student is removed so that no reminder covers the alarms; each name's timer falls due a few
# seconds after a start.
db_rows "$work/program/Timer.mdb" "delete from TB_PaymentSet"
timer=100
for name in "남궁민재(고1)" "가나다라마바사아자차카타파하거너더러머버"; do
  stop_process "$program_pid"
  store_timer $((++timer)) "$name" 5
  start_program "$app"
  if alarm=$(poll_for 20000 alarm_window_of "$program_pid"); then
    sleep 0.5
    check "alarm of ${#name} characters: inside the available area at scale $scale" inside_work_area "$alarm"
    check "alarm of ${#name} characters: the name's label lies in the window" \
      poll_for 5000 label_inside "$alarm" "$name"
    check "alarm of ${#name} characters: the name is read whole" poll_for 5000 name_whole "$name"
    screenshot "alarm-${#name}"
  else
    fail "alarm of ${#name} characters: shows when the timer falls due"
  fi
done

finish
