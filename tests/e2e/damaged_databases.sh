#!/usr/bin/env bash
# Starts the real program on one damaged Timer.mdb after another (columns missing from each table,
# wrong types, NULLs, megabyte texts, tables of other shapes, a file that is no database) and
# opens every window from the tray menu: nothing aborts, and the program ends cleanly.
#
# Usage: damaged_databases.sh <AcademyTimer executable>
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail

program=$(readlink -f "${1:?usage: damaged_databases.sh <AcademyTimer executable>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-damaged.XXXXXX")

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"
end_session_on_exit

# Each case: a name, then the statements that damage a database the program made itself. {today}
# is today as "yyyymmdd", {month} this month as "yyyymm", {start} and {end} a running timer's
# stamps, {mb} a text of a megabyte.
cases=(
  "TB_CONFIG without CO_CONFIGVALUE|alter table TB_CONFIG drop column CO_CONFIGVALUE"
  "TB_TimerEvent without TE_NAME, a timer running|
     insert into TB_TimerEvent values ('{today}', 1, '가', '{start}', '{end}', 1);
     alter table TB_TimerEvent drop column TE_NAME"
  "TB_TimerEvent without its times|
     insert into TB_TimerEvent values ('{today}', 1, '가', '{start}', '{end}', 1);
     alter table TB_TimerEvent drop column TE_STARTTIME; alter table TB_TimerEvent drop column TE_ENDTIME"
  "TB_PaymentSet without payment day, amount and last paid month|
     insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (1, '가', 1, 1000, 1);
     alter table TB_PaymentSet drop column PS_LASTPAYMONTH; alter table TB_PaymentSet drop column PS_AMT;
     alter table TB_PaymentSet drop column PS_DAY"
  "TB_MonthPaymentList without pay day and amount|
     insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_STATE) values (1, '가', 1, 1000, 1);
     insert into TB_MonthPaymentList values ('{month}', 1, 1, '{today}', 1, 1000);
     alter table TB_MonthPaymentList drop column MP_PAYDAY; alter table TB_MonthPaymentList drop column MP_AMT"
  "wrong types in every column|
     update TB_CONFIG set CO_CONFIGVALUE = x'00ff';
     insert into TB_TimerEvent values ({today}, 'x', x'c0ffee', {start}, 2.5e300, '1');
     insert into TB_TimerEvent values ('{today}', 2.5, 12, '{start}', '{end}', 'yes');
     insert into TB_PaymentSet values (1, x'ff00', 5, 6, 'fifteen', 1e300, 'x', 202401, 3.25, '1', 'eight', x'00');
     insert into TB_MonthPaymentList values ({month}, 'a', 'b', x'00', 'c', 9e999)"
  "NULL in every column that allows it, and in keys of tables made without NOT NULL|
     insert into TB_PaymentSet (PS_SEQ, PS_NAME) values (1, '');
     drop table TB_TimerEvent;
     create table TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, TE_ENABLE);
     insert into TB_TimerEvent values (NULL, NULL, NULL, NULL, NULL, NULL);
     insert into TB_TimerEvent values ('{today}', NULL, NULL, '{start}', '{end}', 1);
     drop table TB_MonthPaymentList;
     create table TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT);
     insert into TB_MonthPaymentList values (NULL, NULL, 1, NULL, NULL, NULL);
     insert into TB_MonthPaymentList values ('{month}', NULL, NULL, NULL, NULL, NULL);
     update TB_CONFIG set CO_CONFIGVALUE = NULL"
  "a megabyte of text in names and phones|
     insert into TB_TimerEvent values ('{today}', 1, '{mb}', '{start}', '{end}', 1);
     insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_DAY, PS_AMT, PS_STATE)
       values (1, '{mb}', '{mb}', 1, 1000, 1);
     insert into TB_MonthPaymentList values ('{month}', 1, 1, '{mb}', 1, 1000)"
  "tables of other shapes: views and one-column tables|
     drop table TB_TimerEvent; create view TB_TimerEvent as select 1 as x;
     drop table TB_PaymentSet; create table TB_PaymentSet (x); insert into TB_PaymentSet values (1);
     drop table TB_MonthPaymentList; create view TB_MonthPaymentList as select 'a' as MP_MONTH"
  "payment tables missing at version 3|drop table TB_PaymentSet; drop table TB_MonthPaymentList"
  "a text file named Timer.mdb|TEXT"
)

# Applies a case's statements to a copy of the program's own fresh database.
make_database() {
  if [[ $2 == TEXT ]]; then
    printf 'not a database\n' >"$1"
    return
  fi
  cp "$template" "$1"
  /usr/bin/python3 - "$1" "$2" <<'PY'
import datetime, sqlite3, sys
now = datetime.datetime.now()
sql = (sys.argv[2].replace("{today}", now.strftime("%Y%m%d")).replace("{month}", now.strftime("%Y%m"))
       .replace("{start}", now.strftime("%Y%m%d%H%M%S"))
       .replace("{end}", (now + datetime.timedelta(hours=1)).strftime("%Y%m%d%H%M%S"))
       .replace("{mb}", "가" * (1 << 20)))
db = sqlite3.connect(sys.argv[1])
db.executescript(sql)
db.commit()
PY
}

# Starts the copy, opens and closes every window of the tray menu, ends it. Notices met on the
# way are answered and counted into `notices`.
work_every_window() {
  local item title window
  start_program "$1"
  wait_for_tray_icon_answering "$program_pid" || { echo "NOTE  no tray icon"; return 1; }
  sleep 0.5 # the unpaid reminder and start-up notices come within a second
  notices=$((notices + $(answer_notices "$program_pid")))
  for item in "$menu_attendance 보고서" "$menu_collection 수납처리" "$menu_payment_report 수납현황보고서"; do
    title=${item#* }
    window=$(open_from_tray "$program_pid" "${item%% *}" "$title") || { echo "NOTE  $title did not open"; return 1; }
    notices=$((notices + $(answer_notices "$program_pid" 250)))
    close_with_escape "$window" || { echo "NOTE  $title did not close"; return 1; }
  done
  exited "$program_pid" && { echo "NOTE  the program ended by itself"; return 1; }
  kill -TERM "$program_pid"
  wait_until 5000 exited "$program_pid" || return 1
  collect_exit_code "$program_pid"
  ((exit_code == 0)) || { echo "NOTE  exit code $exit_code"; return 1; }
}

install_copy "$program" "$work/template"
start_x_session || give_up "setup: $session_error"
start_program "$work/template/AcademyTimer"
wait_for_tray_icon "$program_pid" || give_up "setup: the program starts on a fresh folder"
stop_process "$program_pid"
template=$work/template/Timer.mdb

for ((i = 0; i < ${#cases[@]}; i++)); do
  name=${cases[i]%%|*}
  dir=$work/case-$i
  install_copy "$program" "$dir"
  make_database "$dir/Timer.mdb" "${cases[i]#*|}"
  if work_every_window "$dir/AcademyTimer"; then
    pass "$name: starts, every window opens and closes, ends with code 0 ($notices notices answered)"
  else
    fail "$name: starts, every window opens and closes, ends with code 0"
    stop_process "$program_pid"
  fi
done
finish
