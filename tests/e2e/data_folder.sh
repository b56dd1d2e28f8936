#!/usr/bin/env bash
# The real program takes its settings and data only from files no other local user could have
# written or swapped, as it takes its modules: a copy in a folder anyone may write to, another
# user's Timer.ini, a Timer.mdb the group may write are refused, with the file named and what to
# do. Under umask 000 the folders it makes for itself (parents included) and its lock are still
# its user's own. Needs root (a second local user is made); skipped otherwise.
#   data_folder.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=local_users.sh
source "$(dirname "$0")/local_users.sh"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
other=acad-other-$$
add_user "$other"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"

copy_program() {
  mkdir -p "$1"
  cp "$program" "$(dirname "$program")"/libacademy-timer-*.so "$1/"
}

# Starts the copy in DIR (as root, as a desk would run it) until it refuses or has made its
# database; what it said goes to DIR/program.log, also kept as the last run's $work/program.log.
run_copy() {
  local dir=$1
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime HOME=$work "$dir/AcademyTimer" >"$dir/program.log" 2>&1 &
  local program_pid=$!
  pids+=("$program_pid")
  for _ in $(seq 100); do
    grep -q "끝냅니다" "$dir/program.log" && break
    [[ -s $dir/Timer.mdb ]] && break
    sleep 0.1
  done
  sleep 0.3
  kill -KILL "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  cp "$dir/program.log" "$work/program.log"
}
refused() {
  local what=$1 dir=$2 named=$3 reason=$4
  check "$what: refused, naming the file" grep -qF "$named: $reason" "$dir/program.log"
  check "$what: says what to do" grep -qF "chmod go-w \"$named\"" "$dir/program.log"
  check "$what: no database was made" test ! -e "$dir/Timer.mdb"
}

# A built copy in a folder anyone may write to, with a Timer.ini another user planted there.
open=$work/open/timer
copy_program "$open"
chmod 777 "$open"
as_user "$other" sh -c "printf '[Notice]\nCommand=/bin/true\n' >'$open/Timer.ini'"
run_copy "$open"
refused "a copy in a folder anyone may write to" "$open" "$open" "다른 사용자도 쓸 수 있습니다"

# The copy's folder is sound, but Timer.ini is another user's.
foreign=$work/foreign/timer
copy_program "$foreign"
printf '[Message]\nAlarmMessage=x\n' >"$foreign/Timer.ini"
chown "$other" "$foreign/Timer.ini"
run_copy "$foreign"
refused "another user's Timer.ini" "$foreign" "$foreign/Timer.ini" "소유자가 이 사용자나 root가 아닙니다"

# The database the group may write.
shared=$work/shared/timer
copy_program "$shared"
touch "$shared/Timer.mdb" && chmod 664 "$shared/Timer.mdb"
run_copy "$shared"
check "a database the group may write: refused, naming it" \
  grep -qF "$shared/Timer.mdb: 다른 사용자도 쓸 수 있습니다" "$shared/program.log"
check "a database the group may write: left as it was" test ! -s "$shared/Timer.mdb"

# The user's own copy still starts.
own=$work/own/timer
copy_program "$own"
run_copy "$own"
check "the user's own copy: it starts and makes its database" test -s "$own/Timer.mdb"

# Under umask 000, a user whose copy cannot write its own folder: the data folder and every parent
# the program makes are the user's alone, and so is the lock.
user=acad-umask-$$
home=$work/home
add_user "$user" --create-home --home-dir "$home"
chmod 755 "$work/own"
chmod -R a+rX,go-w "$own"
rm -f "$own/Timer.mdb" "$own/.Timer.lock"
chown "$user" "$work/runtime"
data=$home/.local/share/academy-timer
start_as_user "$user" "$work/program.log" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" \
  QT_QPA_PLATFORM=offscreen sh -c "umask 000; exec '$own/AcademyTimer'"
for _ in $(seq 100); do
  [[ -s $data/Timer.mdb ]] && break
  sleep 0.1
done
for folder in "$home/.local" "$home/.local/share" "$data"; do
  check "umask 000: $folder is 0700" test "$(stat -c %a "$folder")" = 700
done
check "umask 000: the lock is 0600" test "$(stat -c %a "$data/.Timer.lock")" = 600
finish
