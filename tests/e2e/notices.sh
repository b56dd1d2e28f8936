#!/usr/bin/env bash
# Notices to parents through the real program and a recording gateway command: the arrival notice
# within 2 s of "셋팅", the class-end notice within 2 s of the alarm window, once per phone with the
# exact text, JSON and environment; then the program killed (SIGKILL) right after "셋팅" or "수납",
# again and again: after the last restart every caused notice is delivered, none exists without its
# cause, and an event id reaches the gateway twice only for a send a kill interrupted.
#
# Usage: notices.sh <AcademyTimer executable> [kill rounds, default 8]
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: notices.sh <AcademyTimer executable> [rounds]}")
rounds=${2:-8}
RANDOM=${KILL_SEED:-$$}
echo "random moments from seed ${KILL_SEED:-$$}"
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-notices.XXXXXX")
app_dir=$work/program
database=$app_dir/Timer.mdb
calls=$work/calls.jsonl
students=12
record=$(readlink -f "$(dirname "$0")/../notice/record.py")

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"
end_session_on_exit

python() { env -u PYTHONHOME -u PYTHONPATH /usr/bin/python3 "$@"; }

# Students paid this month (no reminder opens), each with two phones; the first one's timer,
# stored as if set a minute ago, ends a few seconds after the start.
seed() {
  python - "$database" "$students" <<'PY'
import datetime, sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
now = datetime.datetime.now()
for s in range(1, int(sys.argv[2]) + 1):
    db.execute("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT,"
               " PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) values (?, ?, ?, ?, 1, 100000, ?, ?, 1)",
               (s, "Student%02d" % s, "010-1234-%04d" % s, "010 9876 %04d" % s, now.strftime("%Y%m"),
                now.strftime("%Y%m%d")))
stamp = lambda t: t.strftime("%Y%m%d%H%M%S")
db.execute("insert into TB_TimerEvent values (?, 1, 'Student01', ?, ?, 1)",
           (now.strftime("%Y%m%d"), stamp(now - datetime.timedelta(minutes=1)),
            stamp(now + datetime.timedelta(seconds=12))))
db.commit()
PY
}

# The calls of one event kind as "event id|phone|text|json ok|environment agrees" lines.
calls_of() {
  python - "$calls" "$1" <<'PY'
import json, sys
kind = sys.argv[2]
for line in open(sys.argv[1], encoding="utf-8"):
    call = json.loads(line)
    env = call["env"]
    if env.get("ACADEMY_EVENT") != kind:
        continue
    body = json.loads(call["stdin"])
    agrees = (call["args"] == [body["text"]] and env["ACADEMY_TEXT"] == body["text"]
              and env["ACADEMY_EVENT_ID"] == body["event_id"] and env["ACADEMY_PHONE"] == body["phone"]
              and env["ACADEMY_NAME"] == body["student"]["name"] and body["version"] == 1
              and body["academy"] == "Haeoreum")
    print("|".join([body["event_id"], body["phone"], body["text"], str(agrees)]))
PY
}
count_calls() { [[ -f $calls ]] && calls_of "$1" | grep -c "$2" || echo 0; }
# Whether the gateway has had at least $3 calls of kind $1 whose event id matches $2.
has_calls() { (($(count_calls "$1" "$2") >= $3)); }

# Checks that both phones' notices of kind $1 (event ids matching $2) reached the gateway within
# 2 s of what caused them ($3, at $4).
came_within_2s() {
  local took
  if wait_until 5000 has_calls "$1" "$2" 2; then
    took=$(ms_since "$4")
    check "the $1 notices came within 2 s of $3 ($took ms)" test "$took" -le 2000
  else
    fail "no $1 notices within 5 s of $3"
  fi
}

install_copy "$program" "$app_dir"
printf '[Notice]\nAcademy=Haeoreum\nCommand="%s" "%s"\nUnpaidDays=0\n' "$record" "$calls" >"$app_dir/Timer.ini"
start_x_session || give_up "setup: $session_error"
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "setup: the program starts and shows its tray icon"
stop_process "$program_pid"
seed
today=$(date +%Y%m%d)

# ---- arrival and class end ----
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "the program starts"
main=$(poll_for 5000 main_window_of "$program_pid") || give_up "the main window"
show_main_window_at "$app_dir/AcademyTimer" "$main" 0 0 || give_up "the main window shows"
set_timer_in "$main" Student02 30
came_within_2s arrival "^arrival:$today:2:" 셋팅 "$(now_us)"
arrivals=$(calls_of arrival)
echo "$arrivals"
check "one arrival notice per phone" test "$(grep -c "^arrival:$today:2:" <<<"$arrivals")" -eq 2
check "to each phone, normalised" bash -c "grep -q '|01012340002|' <<<'$arrivals' && grep -q '|01098760002|' <<<'$arrivals'"
check "the exact text, JSON and environment" bash -c \
  "grep -Eq '^arrival:$today:2:1\\|01012340002\\|Haeoreum: Student02 학생이 [0-9]{2}:[0-9]{2}에 등원했습니다\\.\\|True$' <<<'$arrivals'"
alarm=$(poll_for 20000 alarm_window_of "$program_pid") || fail "the stored timer's alarm window opens"
came_within_2s class_end "^class_end:$today:1:" "the alarm window" "$(now_us)"
ends=$(calls_of class_end)
echo "$ends"
check "one class-end notice per phone, exact text" bash -c \
  "test \$(grep -c '^class_end:$today:1:' <<<'$ends') -eq 2 && grep -Eq '^class_end:$today:1:2\\|01098760001\\|Haeoreum: Student01 학생의 수업이 [0-9]{2}:[0-9]{2}에 끝났습니다\\.\\|True$' <<<'$ends'"
import -window root "$PWD/notices-alarm.png" 2>/dev/null || true
stop_process "$program_pid"

# ---- a gateway that hangs: the countdown and the next alarm go on, the command is killed at 30 s ----
end_epoch=$(python - "$database" <<'PY'
import datetime, sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
now = datetime.datetime.now().replace(microsecond=0)
end = now + datetime.timedelta(seconds=14)
db.execute("insert into TB_TimerEvent values (?, 50, 'Student03', ?, ?, 1)",
           (now.strftime("%Y%m%d"), now.strftime("%Y%m%d%H%M%S"), end.strftime("%Y%m%d%H%M%S")))
db.commit()
print(int(end.timestamp()))
PY
)
RECORD_SLEEP=60 start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "the program starts with a hanging gateway"
main=$(poll_for 5000 main_window_of "$program_pid") && show_main_window_at "$app_dir/AcademyTimer" "$main" 0 0 || true
set_timer_in "$main" Student04 30
hang_from=$(now_us)
sleep 1
check "the countdown ticks on while the gateway hangs" timer_cell_changes "$main" 3 1 3000
alarm=$(poll_for 30000 alarm_window_of "$program_pid") || fail "the next alarm opens while the gateway hangs"
late_ms=$(($(now_us) / 1000 - end_epoch * 1000))
check "the next alarm opened on time while the gateway hung ($late_ms ms after its end)" test "$late_ms" -le 2000
killed() {
  (($(db_rows "$database" "select count(*) from TB_Notice where NT_ATTEMPTS = 1 and NT_STATE = '대기'
                             and NT_ERROR = '30초 안에 끝나지 않아 중지했습니다'") > 0))
}
if wait_until 45000 killed; then
  took=$(ms_since "$hang_from")
  check "the hanging command was killed at 30 s and waits to be tried again ($took ms)" \
    test "$took" -ge 29000 -a "$took" -le 40000
else
  fail "the hanging command was not killed within 45 s"
fi
stop_process "$program_pid"

# ---- the class-end notice stored as its alarm window opens, while the gateway hangs: the program
# ended ("종료", SIGTERM) or killed right after keeps it, and the next start sends it ----
for ending in TERM KILL; do
  seq=$([[ $ending == TERM ]] && echo 70 || echo 80) # the desk numbers its own timer next
  python - "$database" "$seq" <<'PY'
import datetime, sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
now = datetime.datetime.now().replace(microsecond=0)
db.execute("insert into TB_TimerEvent values (?, ?, 'Student05', ?, ?, 1)",
           (now.strftime("%Y%m%d"), int(sys.argv[2]), now.strftime("%Y%m%d%H%M%S"),
            (now + datetime.timedelta(seconds=8)).strftime("%Y%m%d%H%M%S")))
db.commit()
PY
  RECORD_SLEEP=60 start_program "$app_dir/AcademyTimer"
  wait_for_tray_icon "$program_pid" || give_up "the program starts with a hanging gateway"
  main=$(poll_for 5000 main_window_of "$program_pid") && show_main_window_at "$app_dir/AcademyTimer" "$main" 0 0 || true
  set_timer_in "$main" Student06 30 # its arrival notice hangs at the gateway
  poll_for 30000 alarm_window_of "$program_pid" >/dev/null || fail "the alarm of timer $seq opens"
  mapfile -t gateway < <(pgrep -P "$program_pid")
  kill "-$ending" "$program_pid"
  # a hanging command goes with a killed desk
  [[ $ending == KILL && ${#gateway[@]} -gt 0 ]] && kill -KILL "${gateway[@]}" 2>/dev/null
  wait_until 10000 exited "$program_pid" || kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  check "SIG$ending right after the alarm: its class-end notices are stored" \
    test "$(db_rows "$database" "select count(*) from TB_Notice where NT_EVENTID like 'class_end:$today:$seq:%'")" -eq 2
done
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "the program starts again"
check "the next start sends the class-end notices of the alarms before the ends" \
  wait_until 20000 has_calls class_end "^class_end:$today:[78]0:" 4
stop_process "$program_pid"

# ---- kills right after 셋팅 or 수납 ----
kills=0
for ((round = 1; round <= rounds; round++)); do
  start_program "$app_dir/AcademyTimer"
  wait_for_tray_icon "$program_pid" || { echo "NOTE  round $round: no tray icon"; stop_process "$program_pid"; continue; }
  if ((round % 2)); then
    action=셋팅
    main=$(poll_for 5000 main_window_of "$program_pid") && show_main_window_at "$app_dir/AcademyTimer" "$main" 0 0 || true
    set_timer_in "$main" "Student$(printf %02d $((1 + RANDOM % students)))" 30
  else
    action=수납
    window=$(open_from_tray "$program_pid" "$menu_collection" 수납처리) || { echo "NOTE  no window 수납처리"; stop_process "$program_pid"; continue; }
    sleep 0.5
    collection_check_all "$window" && sleep 0.2 && collection_pay "$window"
    answer_ok "$program_pid" '수납( |$)' || echo "NOTE  round $round: no question box"
  fi
  wait_ms=$((RANDOM % 800))
  sleep "0.$(printf '%03d' "$wait_ms")"
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  kills=$((kills + 1))
  echo "round $round: killed $wait_ms ms after $action"
done

# the last start delivers what the kills left
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || fail "the last start"
none_pending() { (($(db_rows "$database" "select count(*) from TB_Notice where NT_STATE = '대기'") == 0)); }
wait_until 60000 none_pending || true
stop_process "$program_pid"

report=$(python - "$database" "$calls" <<'PY'
import collections, json, sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
rows = db.execute("select NT_EVENTID, NT_KIND, NT_STATE, NT_PHONE from TB_Notice").fetchall()
timers = {(d, s) for d, s in db.execute("select TE_DATE, TE_Seq from TB_TimerEvent")}
payments = {(m, s) for m, s in db.execute("select MP_MONTH, MP_SEQ from TB_MonthPaymentList")}
students = {n for (n,) in db.execute("select PS_NAME from TB_PaymentSet where PS_STATE = 1")}
orphans = waiting = 0
for event, kind, state, phone in rows:
    part = event.split(":")
    if kind in ("arrival", "class_end") and (part[1], int(part[2])) not in timers: orphans += 1
    if kind == "payment" and (part[1], int(part[2])) not in payments: orphans += 1
    if phone and state != "발송": waiting += 1
ids = {r[0] for r in rows}
# timers 1, 50, 70 and 80 were stored by the set-up, not set at the desk
missing = sum(1 for d, s, n in db.execute("select TE_DATE, TE_Seq, TE_NAME from TB_TimerEvent where TE_Seq not in (1, 50, 70, 80)")
              if n in students and "arrival:%s:%d:1" % (d, s) not in ids)
missing += sum(1 for m, s in payments if not any(i.startswith("payment:%s:%d:" % (m, s)) for i in ids))
sent = collections.Counter(json.loads(l)["env"]["ACADEMY_EVENT_ID"] for l in open(sys.argv[2], encoding="utf-8"))
undelivered = sum(1 for event, kind, state, phone in rows if state == "발송" and event not in sent)
twice = sum(c - 1 for c in sent.values() if c > 1)
print(len(rows), orphans, waiting, missing, undelivered, twice, len(payments), len(timers))
PY
)
read -r notices orphans waiting missing undelivered twice payments timers <<<"$report"
echo "kills: $kills; notices: $notices for $timers timers and $payments payments; sent twice: $twice"
check "no notice without its cause ($orphans)" test "$orphans" -eq 0
check "every cause has its notices ($missing missing)" test "$missing" -eq 0
check "every notice delivered after the restart ($waiting waiting)" test "$waiting" -eq 0
check "every notice recorded as sent reached the gateway ($undelivered did not)" test "$undelivered" -eq 0
check "an event id reached the gateway twice only for a send a kill interrupted ($twice of $kills kills)" \
  test "$twice" -le "$kills"
check "payments were made and killed ($payments payments)" test "$payments" -gt 0
finish
