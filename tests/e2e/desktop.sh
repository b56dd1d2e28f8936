#!/usr/bin/env bash
# End-to-end run of the real program on a private X server with trayer as the tray host:
# start-up and hiding to the tray, the second start, a class timer set through the window and its
# alarm window, SIGTERM, the windows of the tray menu and the message boxes with their titles and
# places, a start-up on a damaged database, "종료" from the tray menu, and a copy without its sound
# player module.
#
# Usage: desktop.sh <AcademyTimer executable>
# The program keeps its files beside itself, so a copy runs in a temporary folder. Screenshots
# e2e-main.png, e2e-alarm.png and e2e-menu.png are left in the current directory for people.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # most functions run through check and poll_for
set -euo pipefail

program=$(readlink -f "${1:?usage: desktop.sh <AcademyTimer executable>}")
shots=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-e2e.XXXXXX")
app_dir=$work/program
app=$app_dir/AcademyTimer
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"

end_session_on_exit

screenshot() { import -window "$1" "$shots/$2" || echo "NOTE  screenshot $2 failed"; }

# ---- X windows ----

hidden_to_tray() { ! viewable "$1" && tray_icon_of "$2" >/dev/null; }

# The title window managers show, exactly.
titled() {
  [[ $(xprop -id "$1" _NET_WM_NAME 2>/dev/null) == "_NET_WM_NAME(UTF8_STRING) = \"$2\"" ]]
}

# A dialog or message box of the process, viewable, under exactly this title.
dialog_of() {
  local w
  for w in $(windows_named "$1" "^$2\$"); do
    viewable "$w" && xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
      echo "$w" && return 0
  done
  return 1
}

# Centre of a window on the screen, as "x y".
centre_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print int(x + w / 2), int(y + h / 2) }'
}

# True when two windows' centres are at most 2 pixels apart each way.
centred_on() {
  local a b
  read -ra a <<<"$(centre_of "$1")"
  read -ra b <<<"$(centre_of "$2")"
  local dx=$((a[0] - b[0])) dy=$((a[1] - b[1]))
  ((dx * dx <= 4 && dy * dy <= 4))
}

gone() { ! viewable "$1"; }

# Gives a window the keyboard (there is no window manager) and presses keys in it.
keys_to() {
  local w=$1
  shift
  timeout 5 xdotool windowfocus --sync "$w" || true
  xdotool key "$@" || true
}

stays_on_top_without_frame() {
  xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE &&
    xprop -id "$1" _MOTIF_WM_HINTS |
    awk -F'= ' '{ split($2, v, ", ") } END { exit !(v[1] % 4 >= 2 && v[3] == 0) }'
}

ini_has_default_message() {
  grep -qFx '[Message]' "$app_dir/Timer.ini" &&
    grep -qFx 'AlarmMessage=학생의 수업이 종료 되었습니다.' "$app_dir/Timer.ini"
}

# ---- database ----

# True when TB_TimerEvent holds exactly one active row for the name.
timer_stored() {
  /usr/bin/python3 - "$app_dir/Timer.mdb" "$1" <<'EOF'
import pathlib, sqlite3, sys
db = sqlite3.connect(pathlib.Path(sys.argv[1]).as_uri() + "?mode=ro", uri=True, timeout=5)
rows = db.execute("select count(*) from TB_TimerEvent where TE_NAME = ? and TE_ENABLE = 1",
                  (sys.argv[2],)).fetchone()[0]
sys.exit(0 if rows == 1 else 1)
EOF
}

# ---- the display and the tray host ----

install_copy "$program" "$app_dir"
start_x_session || give_up "setup: $session_error"
echo "setup: display $DISPLAY, tray host ready, program copy in $app_dir"

# ---- start-up ----

started=$(now_us)
start_program "$app"
main=$(poll_for 15000 main_window_of "$program_pid") || give_up "start-up: a main window \"타이머\" exists"
if shown_at=$(poll_for 10000 event_time MapNotify "$main" "$started"); then
  pass "start-up: the main window \"타이머\" maps ($(((shown_at - started) / 1000)) ms after start)"
  if hidden_at=$(poll_for 5000 event_time UnmapNotify "$main" "$shown_at"); then
    shown_ms=$(((hidden_at - shown_at) / 1000))
    check "start-up: the main window hides within 2 s (shown for $shown_ms ms)" test "$shown_ms" -le 2000
  else
    fail "start-up: the main window hides within 2 s (still shown after 5 s)"
  fi
else
  fail "start-up: the main window \"타이머\" maps"
fi
check "start-up: the tray icon sits in trayer's panel" wait_until 5000 tray_icon_of "$program_pid"
check "start-up: the main window is titled exactly \"타이머\"" titled "$main" 타이머
check "start-up: Timer.mdb and Timer.ini are created beside the program" \
  test -f "$app_dir/Timer.mdb" -a -f "$app_dir/Timer.ini"
check "start-up: Timer.ini holds [Message] AlarmMessage=학생의 수업이 종료 되었습니다." ini_has_default_message

# ---- second start ----

asked=$(now_us)
second_rc=0
timeout 15 "$app" >>"$work/program.log" 2>&1 || second_rc=$?
second_ms=$(ms_since "$asked")
check "second start: exits with code 0 within 5 s (code $second_rc, $second_ms ms)" \
  test "$second_rc" -eq 0 -a "$second_ms" -le 5000
check "second start: the first copy maps its main window again" \
  wait_until 5000 event_time MapNotify "$main" "$asked"

# ---- a class timer set through the window ----

# No window manager: give the window the input focus directly, then click into the name edit,
# which runs 177 px from just right of the short label "이름" in the entry row.
type_name() {
  timeout 5 xdotool windowfocus --sync "$1" || true
  xdotool mousemove --window "$1" 120 32 click 1 || true
  sleep 0.2
  xdotool type --delay 40 "$2" || true
}
# Enter after the name, then 0 minutes and Enter: a timer that ends at once.
set_zero_minutes() {
  xdotool key Return ctrl+a || true
  xdotool type --delay 40 0 || true
  xdotool key Return || true
}
type_name "$main" Kim
screenshot "$main" e2e-main.png
set_at=$(now_us)
set_zero_minutes
check "timer: TB_TimerEvent holds an active row for Kim" wait_until 3000 timer_stored Kim
if alarm=$(poll_for 4000 alarm_window_of "$program_pid"); then
  pass "timer: the alarm window \"알람 메시지\" maps ($(ms_since "$set_at") ms after setting)"
  sleep 0.2 # painted, and still in its first second, before the texts first blink off
  screenshot root e2e-alarm.png
  check "timer: the alarm window is frameless and stays on top" stays_on_top_without_frame "$alarm"
  check "timer: the alarm window is titled exactly \"알람 메시지\"" titled "$alarm" "알람 메시지"
else
  fail "timer: the alarm window \"알람 메시지\" maps within 4 s"
fi

# ---- SIGTERM, while the alarm is up ----

signalled=$(now_us)
kill -TERM "$program_pid" 2>/dev/null || true
if wait_until 1500 exited "$program_pid"; then
  term_ms=$(ms_since "$signalled")
  collect_exit_code "$program_pid"
  check "SIGTERM: the program ends within 1 s with code 0 (code $exit_code, $term_ms ms)" \
    test "$exit_code" -eq 0 -a "$term_ms" -le 1000
else
  fail "SIGTERM: the program ends within 1 s (still running after 1.5 s)"
fi
check "SIGTERM: the timer row for Kim is still stored" timer_stored Kim

# ---- the tray menu's windows and the message boxes: titles and places ----

restarted=$(now_us)
start_program "$app"
if ! main=$(poll_for 15000 main_window_of "$program_pid") ||
  ! wait_until 5000 event_time UnmapNotify "$main" "$restarted" ||
  ! icon=$(poll_for 5000 tray_icon_of "$program_pid"); then
  give_up "tray menu: the restarted program hides to the tray"
fi

# The main window away from the screen's centre (1280 × 1024), so that "centred on it" means
# something, with room around it for the larger windows.
asked=$(now_us)
timeout 15 "$app" >>"$work/program.log" 2>&1 || true
wait_until 5000 event_time MapNotify "$main" "$asked" || give_up "titles: a second start shows the main window"
xdotool windowmove --sync "$main" 500 250 || true
sleep 0.3

for item in "$menu_attendance 보고서" "$menu_collection 수납처리" "$menu_payment_report 수납현황보고서"; do
  read -r position title <<<"$item"
  if window=$(open_from_tray "$program_pid" "$position" "$title"); then
    check "titles: \"$title\" from the tray menu is titled exactly so" titled "$window" "$title"
    if wait_until 2000 centred_on "$window" "$main"; then
      pass "places: \"$title\" opens centred on the main window"
    else
      fail "places: \"$title\" opens centred on the main window (at $(centre_of "$window"), the main window at $(centre_of "$main"))"
    fi
    keys_to "$window" Escape
    check "titles: Escape closes \"$title\"" wait_until 3000 gone "$window"
  else
    fail "titles: \"$title\" opens from the tray menu"
  fi
done

# A notice: Enter in the minutes field with the name left empty.
timeout 5 xdotool windowfocus --sync "$main" || true
xdotool mousemove --window "$main" 120 32 click 1 || true
xdotool key ctrl+a BackSpace Return Return || true
if box=$(poll_for 3000 dialog_of "$program_pid" 타이머); then
  pass "titles: a notice is captioned exactly \"타이머\""
  keys_to "$box" Return
  check "titles: Enter answers the notice" wait_until 3000 gone "$box"
else
  fail "titles: a notice is captioned exactly \"타이머\""
fi

# The cancel question: a 60-minute timer, then its "취소" cell (column 4, first row under the
# 22-pixel header of the list, which starts under the 65-pixel entry panel).
xdotool mousemove --window "$main" 120 32 click 1 || true
xdotool type --delay 40 Lee || true
xdotool key Return ctrl+a || true
xdotool type --delay 40 60 || true
xdotool key Return || true
if wait_until 3000 timer_stored Lee; then
  xdotool mousemove --window "$main" 450 100 click 1 || true
  if question=$(poll_for 3000 dialog_of "$program_pid" Delete); then
    pass "titles: the cancel question is captioned exactly \"Delete\""
    keys_to "$question" Escape
    check "titles: Escape answers the cancel question with Cancel" wait_until 3000 gone "$question"
    check "titles: the timer answered with Cancel stays stored" timer_stored Lee
  else
    fail "titles: the cancel question is captioned exactly \"Delete\""
  fi
else
  fail "titles: a 60-minute timer for Lee is stored"
fi

# ---- "종료" from the tray menu ----

opened=$(now_us)
xdotool mousemove --window "$icon" 5 5 click 3 || true
if poll_for 3000 popup_of "$program_pid" "$opened" >/dev/null; then
  pass "tray menu: a right click on the tray icon opens the menu"
  sleep 0.2
  screenshot root e2e-menu.png
  # The menu grabs the keyboard; Up from no current item wraps to the last one, "종료".
  chosen=$(now_us)
  xdotool key Up Return || true
  if wait_until 2000 exited "$program_pid"; then
    quit_ms=$(ms_since "$chosen")
    collect_exit_code "$program_pid"
    check "tray menu: \"종료\" ends the program with code 0 (code $exit_code, $quit_ms ms)" \
      test "$exit_code" -eq 0
  else
    fail "tray menu: \"종료\" ends the program within 2 s"
  fi
else
  fail "tray menu: a right click on the tray icon opens the menu"
fi

# ---- a box at start-up: a database that cannot be opened ----

# The file is opened once the window has shown, so the box comes over it; once the boxes are
# answered the window has hidden to the tray, as on every start.
damaged=$work/damaged
install_copy "$program" "$damaged" >/dev/null
head -c 4096 /dev/zero | tr '\0' x >"$damaged/Timer.mdb"
damaged_start=$(now_us)
start_program "$damaged/AcademyTimer"
if box=$(poll_for 15000 dialog_of "$program_pid" 타이머); then
  pass "damaged database: a notice captioned \"타이머\" says so at start-up"
  sleep 1 # longer than the half second the window stays up
  for _ in 1 2 3 4 5; do
    box=$(poll_for 1500 dialog_of "$program_pid" 타이머) || break
    keys_to "$box" Return
  done
  if main=$(poll_for 5000 main_window_of "$program_pid") && event_time MapNotify "$main" "$damaged_start" >/dev/null; then
    check "damaged database: once the boxes are answered the main window has hidden to the tray" \
      wait_until 3000 hidden_to_tray "$main" "$program_pid"
  else
    fail "damaged database: the main window has shown"
  fi
else
  fail "damaged database: a notice captioned \"타이머\" says so at start-up"
fi

# ---- a copy whose sound player module is refused ----

# Anyone may change the module, so it is not loaded. The timer still ends in its alarm window,
# silent; the log says why, and so does a notice on screen, once.
bare_copy=$work/without-player
install_copy "$program" "$bare_copy" >/dev/null
chmod 666 "$bare_copy"/libacademy-timer-player.so
bare_start=$(now_us)
start_program "$bare_copy/AcademyTimer"
if main=$(poll_for 15000 main_window_of "$program_pid") &&
  shown_at=$(poll_for 10000 event_time MapNotify "$main" "$bare_start") &&
  poll_for 5000 event_time UnmapNotify "$main" "$shown_at" >/dev/null; then
  asked=$(now_us)
  "$bare_copy/AcademyTimer" >>"$work/program.log" 2>&1 || true # shows the window again
  wait_until 5000 event_time MapNotify "$main" "$asked" || true
  type_name "$main" Park
  set_zero_minutes
  check "without the player module: the timer's alarm window maps" \
    wait_until 4000 alarm_window_of "$program_pid"
  check "without the player module: the log says the alarm stays silent and why" \
    wait_until 3000 grep -q "소리 모듈을 불러오지 못했습니다" "$work/program.log"
  if box=$(poll_for 4000 dialog_of "$program_pid" 타이머); then
    pass "without the player module: a notice on screen says the alarms cannot sound"
    keys_to "$box" Return
  else
    fail "without the player module: a notice on screen says the alarms cannot sound"
  fi
  check "without the player module: the program is still running" running "$program_pid"
else
  fail "without the player module: the main window maps"
fi
stop_process "$program_pid"

finish
