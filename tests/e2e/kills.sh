#!/usr/bin/env bash
# The real program killed (SIGKILL) at random moments while it sets class timers and records or
# cancels payments, many times over. After every kill: the database passes integrity_check, every
# class timer and every payment is there whole or not at all, and the newest backup opens.
#
# Usage: kills.sh <AcademyTimer executable> [rounds]
# KILL_SEED makes the random moments repeatable; the seed in use is printed.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # functions run through check and poll_for
set -euo pipefail

program=$(readlink -f "${1:?usage: kills.sh <AcademyTimer executable> [rounds]}")
rounds=${2:-16}
RANDOM=${KILL_SEED:-$$}
echo "random moments from seed ${KILL_SEED:-$$}"
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-kills.XXXXXX")
app_dir=$work/program
app=$app_dir/AcademyTimer
students=300
minutes=30
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"

end_session_on_exit

# Debian's own interpreter and its sqlite3 module; the first python3 on PATH may be another.
python() { env -u PYTHONHOME -u PYTHONPATH /usr/bin/python3 "$@"; }

# A roster of students, none paid yet.
seed_roster() {
  python - "$app_dir/Timer.mdb" "$students" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=10)
db.executemany("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT, "
               "PS_BOOKAMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) values(?, ?, '', '', ?, 100000, 0, NULL, NULL, 1)",
               [(n, "학생%03d" % n, 1 + n % 28) for n in range(1, int(sys.argv[2]) + 1)])
db.commit()
EOF
}

# What a kill may leave, as one line "problem: ..." each, then "counts <timers> <payments>".
inspect() {
  python - "$app_dir/Timer.mdb" "$app_dir/Backup" "$minutes" <<'EOF'
import datetime, glob, os, sqlite3, sys
path, backups, minutes = sys.argv[1], sys.argv[2], int(sys.argv[3])
db = sqlite3.connect(path, timeout=10)
integrity = db.execute("pragma integrity_check").fetchall()
if integrity != [("ok",)]:
    print("problem: integrity_check says", integrity[:3])
    sys.exit(0)

def stamp(text):
    return datetime.datetime.strptime(text, "%Y%m%d%H%M%S")

timers = db.execute("select TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, TE_ENABLE from TB_TimerEvent").fetchall()
for date, seq, name, start, end, enable in timers:
    try:
        whole = (name.startswith("K") and start[:8] == date and enable == 1
                 and stamp(end) - stamp(start) == datetime.timedelta(minutes=minutes))
    except (TypeError, ValueError, AttributeError):
        whole = False
    if not whole:
        print("problem: timer not whole:", (date, seq, name, start, end, enable))

payments = db.execute("select MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT from TB_MonthPaymentList "
                      "order by MP_MONTH, MP_SEQ").fetchall()
last = {}
for month, seq, student, payday, state, amount in payments:
    if not (payday and payday[:6] == month and state == 1 and amount == 100000):
        print("problem: payment not whole:", (month, seq, student, payday, state, amount))
    last[student] = (month, payday)
for student, month, payday in db.execute("select PS_SEQ, PS_LASTPAYMONTH, PS_LASTPAYDAY from TB_PaymentSet"):
    expected = last.get(student)
    recorded = (month or None, payday or None)
    if recorded != (expected or (None, None)):
        print("problem: student %d records %s, the payments say %s" % (student, recorded, expected))

copies = sorted(glob.glob(os.path.join(backups, "Timer-[0-9]*[0-9].mdb")))
if not copies:
    print("problem: no backup")
else:
    copy = sqlite3.connect("file:%s?mode=ro" % copies[-1], uri=True)
    if copy.execute("pragma integrity_check").fetchall() != [("ok",)]:
        print("problem: the newest backup does not pass integrity_check:", copies[-1])
print("counts", len(timers), len(payments))
EOF
}

# A window of the program whose title begins with a text, once viewable.
viewable_window_of() {
  local w
  for w in $(windows_named "$1" "$2"); do
    viewable "$w" && echo "$w" && return 0
  done
  return 1
}

# The newest viewable window of the program that is none of the given ones (a message box).
other_window_of() {
  local pid=$1 w
  shift
  for w in $(xdotool search --all --pid "$pid" --onlyvisible --name . 2>/dev/null | tac); do
    [[ " $* " == *" $w "* ]] || { echo "$w" && return 0; }
  done
  return 1
}

start_hidden() {
  start_program "$app"
  main=$(poll_for 30000 main_window_of "$program_pid") && icon=$(poll_for 20000 tray_icon_of "$program_pid")
}

unpaid_students() {
  python - "$app_dir/Timer.mdb" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=10)
print(db.execute("select count(*) from TB_PaymentSet where coalesce(PS_LASTPAYMONTH, '') <> "
                 "strftime('%Y%m', 'now', 'localtime')").fetchone()[0])
EOF
}

# The unpaid-tuition reminder, which comes a second after the start while a student is unpaid,
# answered with its "확인" (its default button; "수납처리" beside it would open the collection).
answer_reminder() {
  local reminder
  (($(unpaid_students) > 0)) || return 0
  reminder=$(poll_for 5000 viewable_window_of "$program_pid" '^알람 메시지') || return 1
  xdotool windowfocus --sync "$reminder" key Return 2>/dev/null || true
  wait_until 3000 test -z "$(viewable_window_of "$program_pid" '^알람 메시지')"
}

# Class timers set one after another through the main window, until killed.
set_timers() {
  timeout 15 "$app" >>"$work/program.log" 2>&1 || true # the second start shows the main window
  # A loaded machine may take seconds to map it.
  wait_until 30000 viewable "$main" || return 1
  timeout 5 xdotool windowfocus --sync "$main" || true
  (
    for ((n = 1; ; n++)); do
      xdotool mousemove --window "$main" 120 32 click 1 key ctrl+a type "K$round-$n"
      xdotool key Return ctrl+a type "$minutes"
      xdotool key Return
    done
  ) >/dev/null 2>&1 &
  driver=$!
}

# "수납" or "수납취소" for every student through the collection window, until killed. On failure,
# step says which step failed.
pay_or_cancel() {
  local button_x=$1 dialog box
  step="the collection window opens from the tray menu"
  dialog=$(open_from_tray "$program_pid" "$menu_collection" 수납처리) || return 1
  sleep 0.3
  xdotool mousemove --window "$dialog" 11 149 click 1 # the check-all box
  xdotool mousemove --window "$dialog" "$button_x" 116 click 1
  step="the question shows"
  box=$(poll_for 15000 other_window_of "$program_pid" "$main" "$dialog" "$icon") || return 1
  timeout 5 xdotool windowfocus --sync "$box" || true
  xdotool key Return # OK
}

install_copy "$program" "$app_dir"
start_x_session || give_up "setup: $session_error"
start_hidden || give_up "setup: the first start hides to the tray"
stop_process "$program_pid"
seed_roster
echo "setup: display $DISPLAY, $students students, the program copy in $app_dir"

kills=0
passed_checks=0
started_at=$(now_us)
for ((round = 1; round <= rounds; round++)); do
  case $((round % 3)) in
  0) action="setting timers" ;;
  1) action="paying" ;;
  2) action="cancelling" ;;
  esac
  if ! start_hidden || ! answer_reminder; then
    echo "NOTE  round $round: the program did not start and hide, or its reminder was not seen; no kill"
    stop_process "$program_pid"
    continue
  fi
  driver=""
  case $action in
  "setting timers") set_timers || fail "round $round: the main window shows" ;;
  paying | cancelling)
    if ! pay_or_cancel "$([[ $action == paying ]] && echo 689 || echo 775)"; then
      fail "round $round: $action: $step"
      import -window root "kills-round-$round.png" || true
    fi
    ;;
  esac
  # A payment or a cancel of every student takes about a second, setting a timer a few hundred ms.
  if [[ $action == "setting timers" ]]; then wait_ms=$((200 + RANDOM % 2500)); else wait_ms=$((RANDOM % 1000)); fi
  sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
  kill -KILL "$program_pid"
  [[ -n $driver ]] && { kill "$driver" 2>/dev/null || true; wait "$driver" 2>/dev/null || true; }
  wait "$program_pid" 2>/dev/null || true
  kills=$((kills + 1))
  report=$(inspect)
  counts=$(sed -n 's/^counts //p' <<<"$report")
  if grep -q '^problem' <<<"$report"; then
    fail "round $round: killed $wait_ms ms into $action: $(grep '^problem' <<<"$report" | head -3)"
  else
    passed_checks=$((passed_checks + 1))
    pass "round $round: killed $wait_ms ms into $action; timers and payments stored: ${counts:-?}"
  fi
done
echo "kills: $kills, checks passed after them: $passed_checks ($(ms_since "$started_at") ms)"
check "most rounds ended in a kill ($kills of $rounds)" test "$kills" -ge $((rounds - 2))
check "every kill left a sound database with whole records" test "$passed_checks" -eq "$kills"
finish
