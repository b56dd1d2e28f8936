#!/usr/bin/env bash
# End-to-end run of alarms against the program's other windows, on a private X server with trayer
# as the tray host:
# - a name that looks like markup (<img src="/dev/zero">) is set, asked about and cancelled, and
#   sounds as an alarm: shown as typed each time, with the process's memory flat;
# - each modal window in turn (the cancel question, the collection window, both reports, the save
#   dialog) waits while two timers fall due; one alarm window is confirmed with a click,
#   the other with Enter: each closes, no further play of the sound starts, a small waiting box is
#   not covered, and the modal window is still there afterwards and takes Escape.
#
# Usage: alarms.sh <AcademyTimer executable>
# Screenshots e2e-markup-question.png, e2e-markup-alarm.png and e2e-alarm-over-question.png are
# left in the current directory for people.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # most functions run through check and poll_for
set -euo pipefail

program=$(readlink -f "${1:?usage: alarms.sh <AcademyTimer executable>}")
shots=$PWD
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-alarm-e2e.XXXXXX")
app_dir=$work/program
app=$app_dir/AcademyTimer
markup='<img src="/dev/zero">'
slot_s=9 # one modal window: opened at 0, timers due at 2 and 5 s, closed by 8 s
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=x_session.sh
source "$here/x_session.sh"
# shellcheck source=desk.sh
source "$here/desk.sh"

end_session_on_exit

screenshot() { import -window "$1" "$shots/$2" || echo "NOTE  screenshot $2 failed"; }
sleep_until_us() {
  local left=$(($1 - $(now_us)))
  ((left <= 0)) || sleep "$(awk -v us="$left" 'BEGIN { printf "%.3f", us / 1e6 }')"
}

# ---- X windows ----

# The first ordinary window of the process mapped since a time that is not an alarm window.
new_window_of() {
  local ours alarms w
  ours=" $(xdotool search --pid "$1" 2>/dev/null | xargs -r printf '0x%x ') "
  alarms=" $(windows_named "$1" '^알람 메시지' | xargs -r printf '0x%x ') "
  for w in $(events_since MapNotify "$2" | awk '/override NO/ { sub(",", "", $5); print $5 }'); do
    [[ $ours == *" $w "* && $alarms != *" $w "* ]] && viewable "$w" && echo "$w" && return 0
  done
  return 1
}

# x y width height of a window on the screen.
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}
apart() {
  local a b
  read -ra a <<<"$(geometry_of "$1")"
  read -ra b <<<"$(geometry_of "$2")"
  ((a[0] + a[2] <= b[0] || b[0] + b[2] <= a[0] || a[1] + a[3] <= b[1] || b[1] + b[3] <= a[1]))
}

resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
alive() { ! exited "$1"; }

# ---- the sound: every play after a stopped one opens sound.mp3 afresh ----

watch_sound() {
  "$here/watch_opens.py" "$app_dir/sound.mp3" >"$work/opens.log" &
  helpers+=($!)
  wait_until 5000 grep -qs watching "$work/opens.log"
}
opens_between() { awk -v from="$1" -v to="$2" '$1 > from && $1 <= to' "$work/opens.log" | wc -l; }

# ---- the database ----

sql() {
  /usr/bin/python3 - "$app_dir/Timer.mdb" "$@" <<'EOF'
import pathlib, sqlite3, sys
db = sqlite3.connect(pathlib.Path(sys.argv[1]).as_uri(), uri=True, timeout=5)
rows = db.execute(sys.argv[2], sys.argv[3:]).fetchall()
db.commit()
print("\n".join("|".join(str(v) for v in row) for row in rows))
EOF
}
# A running timer of today, numbered seq, ending so many seconds from now.
store_timer() {
  sql "insert into TB_TimerEvent values (strftime('%Y%m%d', 'now', 'localtime'), ?, ?,
         strftime('%Y%m%d%H%M%S', 'now', 'localtime'),
         strftime('%Y%m%d%H%M%S', 'now', 'localtime', '+' || ? || ' seconds'), 1)" "$1" "$2" "$3" >/dev/null
}
timer_state() { sql "select TE_ENABLE from TB_TimerEvent where TE_NAME = ?" "$1"; }

# ---- the program on screen ----

# Starts a copy, waits for it to hide to the tray, and brings the main window back (a second start
# shows the running window).
start_and_show() {
  local started
  started=$(now_us)
  start_program "$app"
  main=$(poll_for 15000 main_window_of "$program_pid") &&
    wait_until 5000 event_time UnmapNotify "$main" "$started" &&
    icon=$(poll_for 5000 tray_icon_of "$program_pid") || return 1
  local asked
  asked=$(now_us)
  timeout 15 "$app" >>"$work/program.log" 2>&1 || true
  wait_until 5000 event_time MapNotify "$main" "$asked"
}

focus_main() {
  timeout 5 xdotool windowfocus --sync "$main" || true
}
# The name edit runs 177 px from just right of the label "이름" in the entry row.
type_timer() {
  focus_main
  xdotool mousemove --window "$main" 120 32 click 1 || true
  xdotool key ctrl+a BackSpace || true
  xdotool type --delay 20 "$1" || true
  xdotool key Return ctrl+a || true
  xdotool type --delay 20 "$2" || true
  xdotool key Return || true
}
# The cancel button of the first timer row: column 4 of the list under the 65 px entry row.
click_first_cancel() {
  focus_main
  xdotool mousemove --window "$main" 450 99 click 1 || true
}
# "확인" sits at 320,112 (225 × 49) in the alarm window.
confirm_alarm() {
  if [[ $1 == click ]]; then
    xdotool mousemove --window "$2" 432 136 click 1 || true
  else
    xdotool key Return || true
  fi
}

install_copy "$program" "$app_dir"
[[ -f $app_dir/sound.mp3 ]] || give_up "setup: sound.mp3 beside the program"
start_x_session || give_up "setup: $session_error"
watch_sound || give_up "setup: the openings of sound.mp3 are watched"
echo "setup: display $DISPLAY, tray host ready, program copy in $app_dir"

# ---- a name that looks like markup ----

start_and_show || give_up "markup: the program starts and shows its main window"
# One plain alarm first, so the sound's libraries are loaded before memory is compared.
type_timer Kim 0
if alarm=$(poll_for 4000 alarm_window_of "$program_pid"); then
  sleep 0.3
  confirm_alarm click "$alarm"
fi
sleep 1.5
before_kb=$(resident_kb "$program_pid")
type_timer "$markup" 30
check "markup: the timer is stored under its name as typed" wait_until 3000 test "$(timer_state "$markup")" = 1
asked=$(now_us)
click_first_cancel
if question=$(poll_for 3000 new_window_of "$program_pid" "$asked"); then
  sleep 0.3
  screenshot root e2e-markup-question.png
  check "markup: the cancel question is up and the program alive" alive "$program_pid"
  xdotool key Return || true
  check "markup: the cancel is stored (TE_ENABLE 0)" wait_until 3000 test "$(timer_state "$markup")" = 0
else
  fail "markup: the cancel question opens"
fi
set_at=$(now_us)
type_timer "$markup" 0
if alarm=$(poll_for 4000 alarm_window_of "$program_pid"); then
  pass "markup: the alarm window maps ($(ms_since "$set_at") ms after setting)"
  sleep 0.2
  screenshot root e2e-markup-alarm.png
  check "markup: the sound starts" wait_until 3000 test "$(opens_between "$set_at" 9999999999999999)" -ge 1
  confirm_alarm click "$alarm"
  check "markup: \"확인\" closes the alarm window" wait_until 2000 sh -c "! xwininfo -id $alarm 2>/dev/null | grep -q IsViewable"
else
  fail "markup: the alarm window maps within 4 s"
fi
sleep 1
after_kb=$(resident_kb "$program_pid" || echo 0)
grown_kb=$((after_kb - before_kb))
check "markup: memory stays flat (VmRSS ${before_kb} → ${after_kb} kB)" test "$grown_kb" -lt 40960
stop_process "$program_pid"

# ---- an alarm while each modal window waits ----

windows=(collection "payment report" "attendance report" "save dialog" question)
lead_s=12 # the restart and showing the main window come first
for ((i = 0; i < ${#windows[@]}; i++)); do
  store_timer $((100 + 2 * i)) "alarm $i click" $((lead_s + i * slot_s + 2)) &&
    store_timer $((101 + 2 * i)) "alarm $i enter" $((lead_s + i * slot_s + 5)) ||
    give_up "modal: the timers are stored"
done
base=$(($(now_us) + lead_s * 1000000))
start_and_show || give_up "modal: the restarted program shows its main window"
focus_main

open_modal() {
  case $1 in
  question) click_first_cancel ;;
  collection) open_from_tray "$program_pid" "$menu_collection" 수납처리 >/dev/null ;;
  "payment report") open_from_tray "$program_pid" "$menu_payment_report" 수납현황보고서 >/dev/null ;;
  "attendance report") open_from_tray "$program_pid" "$menu_attendance" 보고서 >/dev/null ;;
  "save dialog")
    local report
    report=$(open_from_tray "$program_pid" "$menu_attendance" 보고서) || return 0
    sleep 0.3
    # "엑셀" in the attendance report, at the right of its search row.
    xdotool mousemove --window "$report" "${excel_x:-765}" "${excel_y:-78}" click 1 || true
    ;;
  esac
}

for ((i = 0; i < ${#windows[@]}; i++)); do
  window=${windows[i]}
  slot=$((base + i * slot_s * 1000000))
  sleep_until_us "$slot"
  opened=$(now_us)
  open_modal "$window" "$opened" || true
  if [[ $window == "save dialog" ]]; then
    # The report opened first; the save dialog is the window mapped after it.
    report=$(poll_for 3000 new_window_of "$program_pid" "$opened") || true
    opened=$(event_time MapNotify "${report:-0}" "$opened" || echo "$opened")
    opened=$((opened + 1))
  fi
  if ! modal=$(poll_for 3000 new_window_of "$program_pid" "$opened") || ! alive "$program_pid"; then
    fail "$window: the window opens"
    continue
  fi
  gone=()
  for way in click enter; do
    if ! alarm=$(poll_for 4500 alarm_window_of "$program_pid"); then
      fail "$window: an alarm window maps while it waits"
      continue
    fi
    mapped=$(event_time MapNotify "$alarm" "$opened" || now_us)
    # A play after a "확인" would start within the one-second pause, before the next alarm.
    if ((${#gone[@]} > 0)); then
      check "$window: no play starts after the click" test "$(opens_between "${gone[0]}" "$mapped")" -eq 0
    fi
    sleep 0.3
    if [[ $window == question && $way == click ]]; then
      screenshot root e2e-alarm-over-question.png
    fi
    if [[ $window == question ]]; then
      check "$window: the alarm window leaves the waiting box uncovered" apart "$alarm" "$modal"
    fi
    confirm_alarm "$way" "$alarm"
    if unmapped=$(poll_for 2000 event_time UnmapNotify "$alarm" "$mapped"); then
      pass "$window: \"확인\" by $way closes the alarm window ($(((unmapped - mapped) / 1000)) ms after it mapped)"
      gone+=($((unmapped + 100000)))
    else
      fail "$window: \"확인\" by $way closes the alarm window"
    fi
  done
  if ((${#gone[@]} == 2)); then
    sleep 1.3
    check "$window: no play starts after the enter" test "$(opens_between "${gone[1]}" "$(now_us)")" -eq 0
  fi
  check "$window: still open after the alarms" viewable "$modal"
  closed=$(now_us)
  xdotool key Escape || true
  check "$window: takes Escape afterwards and closes" wait_until 2000 event_time UnmapNotify "$modal" "$closed"
  if [[ $window == "save dialog" ]]; then xdotool key Escape || true; fi
done

check "the program is still running" alive "$program_pid"
finish
