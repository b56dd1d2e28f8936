#!/usr/bin/env bash
# The Windows program end to end under Wine, as a user gets it: the silent install, a start that
# hides to the tray, the second start, a class timer and its alarm window, a student added and paid
# in "수납처리", the payment report saved as a workbook, "종료" from the tray menu, modules planted
# in the working folder left alone, the data read back on the Linux side, a data folder carried
# from the Linux program to Windows and back, and the silent uninstall that keeps the data.
#
# Usage: e2e.sh <setup exe> <build folder> [Linux AcademyTimer, for the carried data folder]
# (ACADEMY_LINUX_PROGRAM overrides the third argument). Runs on the X server in DISPLAY (one of its
# own when there is none) with trayer as the tray host, in a Wine prefix of its own made under
# <build folder>/windows-e2e, so the install touches no other test. Screenshots windows-main.png
# and windows-alarm.png are left in the build folder.

# shellcheck source-path=SCRIPTDIR/../e2e disable=SC2317 # most functions run through check and poll_for
set -euo pipefail

setup=$(readlink -f "${1:?usage: e2e.sh <setup exe> <build folder> [Linux AcademyTimer]}")
build=$(readlink -f "${2:?usage: e2e.sh <setup exe> <build folder> [Linux AcademyTimer]}")
linux_program=${ACADEMY_LINUX_PROGRAM:-${3:-}}
e2e=$(cd "$(dirname "$0")/../e2e" && pwd)
work=$build/windows-e2e
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=../e2e/checks.sh
source "$e2e/checks.sh"
# shellcheck source=../e2e/x_session.sh
source "$e2e/x_session.sh"
# shellcheck source=../e2e/desk.sh
source "$e2e/desk.sh"

# Wine links the prefix's Documents and Desktop to HOME: a home of the test's own keeps the saved
# workbook out of the real one. No menu entries for the Linux desktop from the installer.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# The program's own messages into program.log (Wine hands over only WINE-prefixed variables).
export WINEQT_FORCE_STDERR_LOGGING=1
mkdir -p "$HOME"
# The prefix's Wine processes end before the prefix goes.
end_wine_session() {
  stop_programs
  wineserver -k 2>/dev/null || true
  end_session
}
trap end_wine_session EXIT
trap 'exit 130' INT TERM

skip() { echo "SKIPPED: $1"; }

# ---- Wine and X ----

# Every window of the Windows program is its own, but Wine's explorer.exe draws the tray icons:
# the icon is the viewable explorer window inside trayer's panel.
wine_tray_icon() {
  local panel w
  panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ { print $1; exit }')
  [[ -n $panel ]] || return 1
  for w in $(xwininfo -tree -id "$panel" | awk '/\("explorer.exe" "explorer.exe"\)/ { print $1 }'); do
    viewable "$w" && echo "$w" && return 0
  done
  return 1
}

# Starts the installed program from a working folder; `program_pid` is the Windows process itself
# (the wine command turns into it).
start_windows_program() {
  (cd "$1" && exec wine "$install_dir/AcademyTimer.exe" >>"$work/program.log" 2>&1) &
  program_pid=$!
  programs+=("$program_pid")
}

windows_copies() { pgrep -fc -- "$install_dir/AcademyTimer.exe" || true; }

# Keys typed into a box under Wine reach it once it is active: a click on its frame makes it so.
answer_with_return() {
  local box=$1
  for _ in 1 2 3; do
    xdotool mousemove --window "$box" 5 5 click 1 key Return 2>/dev/null || true
    wait_until 3000 gone "$box" && return 0
  done
  return 1
}
gone() { ! viewable "$1"; }

# Shots of the root window every quarter second for 1.5 s; the richest (the blinking texts shown)
# is kept under the name given.
richest_screenshot() {
  local i best=0 size
  for i in 1 2 3 4 5 6; do
    import -window root "$work/shot-$i.png" 2>/dev/null || continue
    size=$(stat -c %s "$work/shot-$i.png")
    ((size > best)) && best=$size && cp "$work/shot-$i.png" "$build/$1"
    sleep 0.25
  done
  ((best > 0))
}

# The uninstall key's values as `wine reg export` writes them (UTF-16), in UTF-8.
uninstall_key() {
  rm -f "$work/key.reg"
  wine reg export 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\academy-timer' \
    "$(winepath -w "$work/key.reg")" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r'
}

# ---- the databases, read on the Linux side ----

today=$(date +%Y%m%d)
month=$(date +%Y%m)
has_rows() { [[ $(db_rows "$1" "$2") == "$3" ]]; }

# A student of the Linux side, paid this month so that no reminder opens at the Windows start.
seed_linux_student() {
  /usr/bin/python3 - "$1" "$month" "$today" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE)"
           " values (1, '박지민', 5, 120000, ?, ?, 1)", (sys.argv[2], sys.argv[3]))
db.execute("insert into TB_MonthPaymentList values (?, 1, 1, ?, 1, 120000)", (sys.argv[2], sys.argv[3]))
db.commit()
PY
}

workbook_has_payment() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = [[c.value for c in row] for row in sheet.iter_rows()]
sys.exit(0 if any("Lee" in row and 150000 in row for row in rows) else 1)
PY
}

# ---- setup ----

if [[ -z ${DISPLAY:-} ]]; then
  start_display || give_up "setup: $session_error"
else
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus
  log_root_events || give_up "setup: xev reports the root window's events"
fi
start_tray_host || give_up "setup: $session_error"
wineboot -i >/dev/null 2>&1 || give_up "setup: wineboot makes a prefix in $WINEPREFIX"
local_app_data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
install_dir=$local_app_data/Programs/academy-timer
data_dir=$local_app_data/academy-timer
start_menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/"Start Menu"/Programs
echo "setup: display $DISPLAY, tray host ready, prefix $WINEPREFIX"

# ---- a data folder made by the Linux program ----

linux_dir=$work/linux
linux_data=no
if [[ -x $linux_program ]]; then
  install_copy "$linux_program" "$linux_dir"
  start_program "$linux_dir/AcademyTimer"
  if wait_for_tray_icon "$program_pid" && timeout 15 "$linux_dir/AcademyTimer" >>"$work/program.log" 2>&1 &&
    main=$(poll_for 5000 main_window_of "$program_pid") && wait_until 5000 viewable "$main"; then
    set_timer_in "$main" Linux 60
    check "Linux data: the Linux program stores a 60-minute timer for Linux" \
      wait_until 5000 has_rows "$linux_dir/Timer.mdb" "select count(*) from TB_TimerEvent where TE_NAME = 'Linux'" 1
    stop_process "$program_pid"
    seed_linux_student "$linux_dir/Timer.mdb"
    mkdir -p "$data_dir"
    cp "$linux_dir/Timer.mdb" "$linux_dir/Timer.ini" "$data_dir/"
    linux_data=yes
  else
    fail "Linux data: the Linux program starts and shows its window"
    stop_process "$program_pid"
  fi
else
  skip "Linux data: no Linux build at '$linux_program' (build it, or set ACADEMY_LINUX_PROGRAM)"
fi

# ---- the silent install ----

install_rc=0
wine "$setup" /S >>"$work/program.log" 2>&1 || install_rc=$?
check "install: /S exits with code 0 (code $install_rc)" test "$install_rc" -eq 0
for file in AcademyTimer.exe uninstall.exe libacademy-timer-player.dll libacademy-timer-workbook.dll \
  Qt6Core.dll platforms/qwindows.dll share/sound.mp3; do
  check "install: $file is in %LOCALAPPDATA%\\Programs\\academy-timer" test -f "$install_dir/$file"
done
check "install: the Start menu holds 타이머.lnk" test -f "$start_menu/타이머.lnk"
key=$(uninstall_key || true)
check "install: HKCU's uninstall key names \"타이머\" 1.0.0" \
  grep -qzP '"DisplayName"="타이머"\n"DisplayVersion"="1.0.0"' <<<"$key"
check "install: HKCU's uninstall key has a quiet uninstall command" grep -q 'QuietUninstallString.*uninstall.exe.* /S' <<<"$key"
run_key_set() { wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v academy-timer >/dev/null 2>&1; }
check "install: the program starts with Windows (HKCU Run)" run_key_set
[[ -f $install_dir/AcademyTimer.exe ]] || give_up "install: the program is installed"

# A Windows program that puts its argument on the clipboard, for names typed in Korean.
cat >"$work/set-clipboard.c" <<'EOF'
#include <string.h>
#include <windows.h>
int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || !OpenClipboard(NULL)) return 1;
    const size_t size = (wcslen(argv[1]) + 1) * sizeof(wchar_t);
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(text), argv[1], size);
    GlobalUnlock(text);
    EmptyClipboard();
    const int ok = SetClipboardData(CF_UNICODETEXT, text) != NULL;
    CloseClipboard();
    return ok ? 0 : 1;
}
EOF
x86_64-w64-mingw32-gcc-posix -municode -o "$work/set-clipboard.exe" "$work/set-clipboard.c" ||
  fail "setup: the clipboard helper builds"

# ---- modules planted in the working folder ----

# Whoever can leave files in the folder the program is started from must not get code into it:
# DLLs named as its modules, which leave a mark when Windows runs them.
planted=$work/planted
mark=$work/planted-ran
mkdir -p "$planted"
cat >"$work/planted.c" <<EOF
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        CloseHandle(CreateFileA("$(winepath -w "$mark" | sed 's/\\/\\\\/g')", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
    return TRUE;
}
void CALLBACK Touch(HWND window, HINSTANCE instance, LPSTR line, int show) {}
EOF
if x86_64-w64-mingw32-gcc-posix -shared -o "$planted/libacademy-timer-player.dll" "$work/planted.c"; then
  cp "$planted/libacademy-timer-player.dll" "$planted/libacademy-timer-workbook.dll"
  wine rundll32 "$(winepath -w "$planted/libacademy-timer-player.dll")",Touch >/dev/null 2>&1 || true
  check "planted modules: the planted DLL leaves its mark when Windows loads it (rundll32)" \
    wait_until 5000 test -e "$mark"
  rm -f "$mark"
else
  fail "planted modules: the planted DLL builds"
fi

# ---- start-up, hiding to the tray ----

started=$(now_us)
start_windows_program "$planted"
if ! main=$(poll_for 30000 main_window_of "$program_pid"); then
  running "$program_pid" && state="still running" || state="ended"
  give_up "start-up: a main window \"타이머\" exists (the program has $state; windows: $(xdotool search --pid "$program_pid" 2>/dev/null | xargs -r -n1 xdotool getwindowname | paste -sd,))"
fi
if shown_at=$(poll_for 15000 event_time MapNotify "$main" "$started"); then
  pass "start-up: the main window \"타이머\" maps ($(((shown_at - started) / 1000)) ms after start)"
  check "start-up: the main window hides again" \
    wait_until 10000 event_time UnmapNotify "$main" "$shown_at"
else
  fail "start-up: the main window \"타이머\" maps"
fi
if icon=$(poll_for 10000 wine_tray_icon); then
  pass "start-up: the tray icon sits in trayer's panel"
else
  fail "start-up: the tray icon sits in trayer's panel"
fi
check "start-up: Timer.mdb and Timer.ini are in %LOCALAPPDATA%\\academy-timer" \
  test -f "$data_dir/Timer.mdb" -a -f "$data_dir/Timer.ini"
check "start-up: nothing is kept beside the installed program" test ! -e "$install_dir/Timer.mdb"

# ---- the second start ----

asked=$(now_us)
second_rc=0
(cd "$planted" && timeout 30 wine "$install_dir/AcademyTimer.exe" >>"$work/program.log" 2>&1) || second_rc=$?
check "second start: exits with code 0 (code $second_rc, $(ms_since "$asked") ms)" test "$second_rc" -eq 0
check "second start: the first copy maps its main window again" \
  wait_until 5000 event_time MapNotify "$main" "$asked"
check "second start: one AcademyTimer.exe runs ($(windows_copies))" test "$(windows_copies)" -eq 1

# ---- the Linux program's data on Windows ----

if [[ $linux_data == yes ]]; then
  sleep 0.5 # the list painted
  check "Linux data: the Linux program's running timer is listed (its name cell drawn)" \
    test "$(timer_cell_width "$main" 0 1 || echo 0)" -gt 0
fi
import -window root "$build/windows-main.png" || fail "screenshot windows-main.png"

# ---- a class timer and its alarm window ----

set_at=$(now_us)
set_timer_in "$main" Kim 0
check "timer: TB_TimerEvent holds a row for Kim" \
  wait_until 5000 has_rows "$data_dir/Timer.mdb" "select count(*) from TB_TimerEvent where TE_NAME = 'Kim'" 1
if alarm=$(poll_for 10000 alarm_window_of "$program_pid"); then
  pass "timer: the alarm window \"알람 메시지\" maps ($(ms_since "$set_at") ms after setting)"
  richest_screenshot windows-alarm.png || fail "screenshot windows-alarm.png"
  read -r alarm_width alarm_height < <(xwininfo -id "$alarm" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
  # "확인" sits in the middle, 41 pixels above the bottom.
  xdotool mousemove --window "$alarm" $((alarm_width / 2)) $((alarm_height - 41)) click 1 || true
  check "timer: \"확인\" closes the alarm window" wait_until 5000 gone "$alarm"
else
  fail "timer: the alarm window \"알람 메시지\" maps within 10 s"
fi

# ---- a student added and paid in "수납처리" ----

if window=$(open_from_tray "$program_pid" "$menu_collection" 수납처리); then
  pass "payment: \"수납처리\" opens from the tray menu"
  # The student's name and fee, then "회원추가"; the list filtered to the name, its first row
  # checked, "수납", and OK to the question.
  xdotool windowfocus --sync "$window" || true
  xdotool mousemove --window "$window" 142 44 click 1 sleep 0.2 type --delay 40 Lee || true
  xdotool mousemove --window "$window" 445 44 click 1 sleep 0.2 type --delay 40 150000 || true
  xdotool mousemove --window "$window" 768 44 click 1 || true
  check "payment: \"회원추가\" stores the student Lee" wait_until 5000 \
    has_rows "$data_dir/Timer.mdb" "select PS_AMT from TB_PaymentSet where PS_NAME = 'Lee'" 150000
  xdotool mousemove --window "$window" 137 116 click 1 sleep 0.2 type --delay 40 Lee || true
  sleep 0.5
  xdotool mousemove --window "$window" 11 171 click 1 || true
  sleep 0.3
  collection_pay "$window" || true
  if question=$(poll_for 5000 shown_window_of "$program_pid" '수납$'); then
    answer_with_return "$question" || true
    check "payment: \"수납\" records this month's 150,000 for Lee" wait_until 5000 has_rows "$data_dir/Timer.mdb" \
      "select count(*) from TB_MonthPaymentList m join TB_PaymentSet s using (PS_SEQ)
       where s.PS_NAME = 'Lee' and m.MP_MONTH = '$month' and m.MP_AMT = 150000" 1
  else
    fail "payment: \"수납\" asks before recording"
  fi
  close_with_escape "$window" || xdotool mousemove --window "$window" 412 670 click 1 || true
else
  fail "payment: \"수납처리\" opens from the tray menu"
fi

# ---- the payment report saved as a workbook ----

# A Korean name, as the desk would give it: the name goes through libxlsxwriter's file opening.
workbook=$HOME/수납현황.xlsx
if report=$(open_from_tray "$program_pid" "$menu_payment_report" 수납현황보고서); then
  xdotool mousemove --window "$report" 679 32 click 1 || true # "엑셀"
  if dialog=$(poll_for 10000 shown_window_of "$program_pid" 'Save As|다른 이름으로 저장'); then
    check "workbook: the save dialog speaks Korean, Qt's own texts included (\"$(xdotool getwindowname "$dialog")\")" \
      test "$(xdotool getwindowname "$dialog")" = "다른 이름으로 저장"
    # The proposed name is selected in the name field: replaced, it saves into Documents (HOME).
    # Wine takes no Hangul from xdotool's keys: the name comes through the clipboard.
    wine "$work/set-clipboard.exe" 수납현황 >/dev/null 2>&1 || true
    xdotool windowfocus --sync "$dialog" key ctrl+a ctrl+v sleep 0.3 key Return || true
    check "workbook: the payment report is saved as 수납현황.xlsx in Documents" wait_until 10000 test -s "$workbook"
    check "workbook: openpyxl reads Lee's 150,000 from it" workbook_has_payment "$workbook"
  else
    fail "workbook: \"엑셀\" opens the save dialog"
  fi
  close_with_escape "$report" || true
else
  fail "workbook: \"수납현황보고서\" opens from the tray menu"
fi

# ---- the planted modules, while the program runs ----

check "planted modules: the program still runs after its player and workbook modules were used" running "$program_pid"
check "planted modules: no DLL planted in the working folder ran" test ! -e "$mark"

# ---- "종료" from the tray menu ----

# Prints the menu's window once a right click on the icon has opened it. A click now and then comes
# to nothing under Wine (one run in a few): it goes again.
open_tray_menu() {
  local opened
  for _ in 1 2 3; do
    opened=$(now_us)
    xdotool mousemove --window "$icon" 5 5 click 3 || true
    poll_for 5000 popup_of "$program_pid" "$opened" && return 0
    xdotool key Escape || true
  done
  return 1
}
if menu=$(open_tray_menu); then
  pass "quit: a right click on the tray icon opens the menu"
  # "종료" is the last item, its middle 15 pixels above the menu's bottom edge.
  sleep 0.3
  menu_height=$(xwininfo -id "$menu" | awk '/Height:/ { print $NF }')
  xdotool mousemove --window "$menu" 40 $((menu_height - 15)) click 1 || true
  if wait_until 10000 exited "$program_pid"; then
    collect_exit_code "$program_pid"
    check "quit: \"종료\" ends the program with code 0 (code $exit_code)" test "$exit_code" -eq 0
  else
    fail "quit: \"종료\" ends the program within 10 s"
  fi
else
  fail "quit: a right click on the tray icon opens the menu"
fi

# ---- the data read back on the Linux side ----

database=$data_dir/Timer.mdb
check "read back: the database is whole (integrity_check)" has_rows "$database" "pragma integrity_check" ok
check "read back: the timer for Kim, today" \
  has_rows "$database" "select count(*) from TB_TimerEvent where TE_NAME = 'Kim' and TE_DATE = '$today'" 1
check "read back: Lee's payment of this month, paid today" has_rows "$database" \
  "select MP_AMT || ' ' || MP_PAYDAY from TB_MonthPaymentList m join TB_PaymentSet s using (PS_SEQ)
   where s.PS_NAME = 'Lee'" "150000 $today"
if [[ $linux_data == yes ]]; then
  check "Linux data: the Linux program's timer and student 박지민 are kept" has_rows "$database" \
    "select (select count(*) from TB_TimerEvent where TE_NAME = 'Linux') || ' ' ||
            (select count(*) from TB_PaymentSet where PS_NAME = '박지민')" '1 1'

  # The other way: the Windows data folder on Linux.
  back=$work/linux-back
  install_copy "$linux_program" "$back" >/dev/null
  cp "$data_dir/Timer.mdb" "$data_dir/Timer.ini" "$back/"
  start_program "$back/AcademyTimer"
  if wait_for_tray_icon "$program_pid"; then
    check "Windows data on Linux: the Linux program starts without a notice" test "$(answer_notices "$program_pid" 1500)" -eq 0
  else
    fail "Windows data on Linux: the Linux program starts and shows its tray icon"
  fi
  stop_process "$program_pid"
  check "Windows data on Linux: Kim's timer and Lee's payment are kept" has_rows "$back/Timer.mdb" \
    "select (select count(*) from TB_TimerEvent where TE_NAME = 'Kim') || ' ' ||
            (select count(*) from TB_MonthPaymentList m join TB_PaymentSet s using (PS_SEQ) where s.PS_NAME = 'Lee')" '1 1'
fi

# ---- installing over a running copy ----

# The installer asks the running copy to end as "종료" does (its exit code 0 and its exit backup),
# before it ends it whatever it does.
start_windows_program "$planted"
if poll_for 30000 main_window_of "$program_pid" >/dev/null; then
  sleep 2
  touch "$work/reinstall-mark"
  reinstall_rc=0
  wine "$setup" /S >>"$work/program.log" 2>&1 || reinstall_rc=$?
  check "reinstall: /S over a running copy exits with code 0 (code $reinstall_rc)" test "$reinstall_rc" -eq 0
  if wait_until 30000 exited "$program_pid"; then
    collect_exit_code "$program_pid"
    check "reinstall: the running copy ended as \"종료\" ends it (code $exit_code)" test "$exit_code" -eq 0
  else
    fail "reinstall: the running copy ends"
  fi
  check "reinstall: the running copy made its exit backup" \
    test -n "$(find "$data_dir/Backup" -type f -newer "$work/reinstall-mark" 2>/dev/null)"
  check "reinstall: Kim's timer is kept" has_rows "$database" \
    "select count(*) from TB_TimerEvent where TE_NAME = 'Kim' and TE_DATE = '$today'" 1
else
  fail "reinstall: the installed program starts again"
fi

# ---- uninstall ----

# The uninstaller runs on from a copy in the temporary folder: its end is the folder gone.
wine "$install_dir/uninstall.exe" /S >>"$work/program.log" 2>&1 || true
check "uninstall: /S removes the program folder" wait_until 30000 test ! -e "$install_dir"
check "uninstall: the Start menu's 타이머.lnk is gone" test ! -e "$start_menu/타이머.lnk"
not() { ! "$@"; }
check "uninstall: the start with Windows is gone (HKCU Run)" not run_key_set
check "uninstall: the uninstall key is gone" not uninstall_key
check "uninstall: %LOCALAPPDATA%\\academy-timer and its Timer.mdb are kept" test -f "$data_dir/Timer.mdb"

finish
