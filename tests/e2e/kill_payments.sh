#!/usr/bin/env bash
# Kills the real program (SIGKILL) at random moments while it collects ("수납") or cancels
# ("수납취소") the tuition of 300 students, again and again, and checks after every kill that each
# student's payment rows and last paid month and day agree. The counts go into the output.
#
# Usage: kill_payments.sh <AcademyTimer executable> [seconds to spend, default 45]
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: kill_payments.sh <AcademyTimer executable> [seconds]}")
budget_s=${2:-45}
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-kill.XXXXXX")
app_dir=$work/program
database=$app_dir/Timer.mdb
students=300

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"
end_session_on_exit

# Every student has paid this month ten times over, so cancels never run out and no unpaid
# reminder opens over the windows.
seed_students() {
  /usr/bin/python3 - "$database" "$students" <<'PY'
import datetime, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
today = datetime.date.today()
month, day = today.strftime("%Y%m"), today.strftime("%Y%m%d")
count = int(sys.argv[2])
for s in range(1, count + 1):
    db.execute("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY,"
               " PS_STATE) values (?, ?, 1, 100000, ?, ?, 1)", (s, "학생%03d" % s, month, day))
    for k in range(10):
        db.execute("insert into TB_MonthPaymentList values (?, ?, ?, ?, 1, 100000)",
                   (month, k * count + s, s, day))
db.commit()
PY
}

# Students whose newest payment row is not their last paid month and day (none: both empty).
disagreeing_students() {
  db_rows "$database" "
    select count(*) from TB_PaymentSet s left join (
      select PS_SEQ, MP_MONTH, MP_PAYDAY, row_number() over (partition by PS_SEQ
             order by MP_MONTH desc, MP_SEQ desc) as newest from TB_MonthPaymentList) p
      on p.PS_SEQ = s.PS_SEQ and p.newest = 1
    where coalesce(p.MP_MONTH, '') <> coalesce(s.PS_LASTPAYMONTH, '')
       or coalesce(p.MP_PAYDAY, '') <> coalesce(s.PS_LASTPAYDAY, '')"
}
payment_rows() { db_rows "$database" "select count(*) from TB_MonthPaymentList"; }

# One round: start the program, open the collection window, check every student, press the
# button, say OK, and kill the program a random time later. Into `changed`: the payment rows the
# round added or removed.
run_round() {
  local button=$1 question=$2 window before
  start_program "$app_dir/AcademyTimer"
  wait_for_tray_icon "$program_pid" || { echo "NOTE  no tray icon"; return 1; }
  window=$(open_from_tray "$program_pid" "$menu_collection" 수납처리) || { echo "NOTE  no window 수납처리"; return 1; }
  sleep 0.5 # the list has loaded
  collection_check_all "$window" && sleep 0.2 && "$button" "$window" || return 1
  before=$(payment_rows)
  answer_ok "$program_pid" "$question" || { echo "NOTE  no question box"; return 1; }
  # Paying 300 students takes well under a second on an idle machine: kills spread over longer
  # mostly found the work done.
  sleep "$(printf '0.%03d' $((RANDOM % 500)))"
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  changed=$(($(payment_rows) - before))
  changed=${changed#-}
}

install_copy "$program" "$app_dir"
start_x_session || give_up "setup: $session_error"
start_program "$app_dir/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "setup: the program starts and shows its tray icon"
stop_process "$program_pid"
seed_students

rounds=0 midway=0 disagreeing=0 failed_rounds=0
started=$(now_us)
while (($(ms_since "$started") < budget_s * 1000)); do
  if ((rounds % 2 == 0)); then
    action="수납"
    run_round collection_pay '수납( |$)' || changed=error
  else
    action="수납취소"
    run_round collection_cancel '수납취소( |$)' || changed=error
  fi
  rounds=$((rounds + 1))
  bad=$(disagreeing_students)
  disagreeing=$((disagreeing + bad))
  if [[ $changed == error ]]; then
    stop_process "$program_pid"
    failed_rounds=$((failed_rounds + 1))
    echo "round $rounds ($action): the window could not be worked; $bad students disagree"
    continue
  fi
  ((changed > 0 && changed < students)) && midway=$((midway + 1))
  echo "round $rounds ($action): killed after $changed of $students students; $bad students disagree"
done

echo "kills: $rounds, of them half-way through the students: $midway, students disagreeing: $disagreeing"
check "every student's payment rows and last paid month and day agree after each of $rounds kills" \
  test "$disagreeing" -eq 0
check "the rounds could all be worked through the windows ($failed_rounds could not)" test "$failed_rounds" -eq 0
check "at least a third of the kills fell half-way through the students ($midway of $rounds)" \
  test $((midway * 3)) -ge "$rounds"
finish
