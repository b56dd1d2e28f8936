#!/usr/bin/env bash
# The real program never loads a module another local user could have planted or changed, nor one
# cut short; its own modules still load. The planted module's constructor leaves a mark when it
# runs. Needs root (a second local user is made with useradd); skipped otherwise.
#   modules.sh PROGRAM COMPILER
set -uo pipefail
program=$1
compiler=$2
# shellcheck source=local_users.sh
source "$(dirname "$0")/local_users.sh"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
other=acad-other-$$
add_user "$other"

module=libacademy-timer-postgres.so
real_module=$(dirname "$program")/$module
mark=$work/planted-ran
cat >"$work/planted.cpp" <<EOF
#include <fcntl.h>
#include <unistd.h>
__attribute__((constructor)) static void planted() { close(open("$mark", O_CREAT | O_WRONLY, 0644)); }
EOF
"$compiler" -shared -fPIC -o "$work/planted.so" "$work/planted.cpp" || give_up "the planted module builds"
chmod 755 "$work/planted.so"

# A copy of the program alone in DIR, set to use a server, so the server module is wanted at once.
copy_program() {
  mkdir -p "$1"
  cp "$program" "$1/AcademyTimer"
  printf '[Database]\nEngine=PostgreSQL\nConnection=host=%s/no-server dbname=x\n' "$work" >"$1/Timer.ini"
}

# Starts the copy in DIR; true once its module was refused or the planted one ran. What the program
# said goes to DIR/program.log.
run_copy() {
  local dir=$1
  rm -f "$mark"
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime HOME=$work \
    "$dir/AcademyTimer" >"$dir/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  for _ in $(seq 100); do
    [[ -e $mark ]] && break
    grep -q "모듈을 불러오지 않았습니다\|모듈 파일을 찾을 수 없습니다\|끝냅니다" "$dir/program.log" && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
}
stop_copy() {
  sleep 0.3
  local alive=0
  kill -0 "$program_pid" 2>/dev/null && alive=1
  kill -KILL "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
  ((alive))
}
refused() {
  local what=$1 dir=$2
  check "$what: the planted module never ran" test ! -e "$mark"
  check "$what: the program says it was not loaded" grep -q "$3" "$dir/program.log"
  check "$what: the program still runs" stop_copy
}

# A copy in a folder anyone may write to, without its module; another user puts one where a copy
# used to look, beside the copy's folder.
shared=$work/shared
mkdir -p "$shared" && chmod 1777 "$shared"
copy_program "$shared/timer"
as_user "$other" mkdir -p "$shared/lib/academy-timer"
as_user "$other" cp "$work/planted.so" "$shared/lib/academy-timer/$module"
run_copy "$shared/timer"
refused "module beside a copy in a shared folder" "$shared/timer" "모듈 파일을 찾을 수 없습니다"

# Beside the program, but another user's file.
copy_program "$work/owned/timer"
cp "$work/planted.so" "$work/owned/timer/$module"
chown "$other:$other" "$work/owned/timer/$module"
run_copy "$work/owned/timer"
refused "another user's module" "$work/owned/timer" "소유자가 이 사용자나 root가 아닙니다"

# Beside the program, the user's own, but anyone may change it.
copy_program "$work/writable/timer"
cp "$work/planted.so" "$work/writable/timer/$module"
chmod 666 "$work/writable/timer/$module"
run_copy "$work/writable/timer"
refused "module anyone may change" "$work/writable/timer" "모듈 파일: 다른 사용자도 쓸 수 있습니다"

# The program's folder itself open to everyone: its settings are not taken from there either, so
# it ends before wanting the module, saying why (data_folder.sh checks that refusal in full).
copy_program "$work/open/timer"
cp "$work/planted.so" "$work/open/timer/$module"
chmod 777 "$work/open/timer"
run_copy "$work/open/timer"
check "module in a folder anyone may write to: the planted module never ran" test ! -e "$mark"
check "module in a folder anyone may write to: the program says the folder is open" \
  grep -q "timer: 다른 사용자도 쓸 수 있습니다" "$work/open/timer/program.log"
stop_copy

# The real module cut short at sizes the system's loader faults on.
for size in 1000 4096 8000 12000; do
  copy_program "$work/cut-$size/timer"
  head -c "$size" "$real_module" >"$work/cut-$size/timer/$module"
  run_copy "$work/cut-$size/timer"
  refused "module cut to $size bytes" "$work/cut-$size/timer" "모듈 파일이 잘렸습니다\|모듈 파일이 아닙니다"
done

# The user's own module beside the program still loads.
copy_program "$work/own/timer"
cp "$work/planted.so" "$work/own/timer/$module"
run_copy "$work/own/timer"
check "the user's own module beside the program: it is loaded" test -e "$mark"
stop_copy

finish
