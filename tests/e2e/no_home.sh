#!/usr/bin/env bash
# A copy in a folder its user cannot write keeps its files in the user's data folder: with HOME
# unset or relative that folder is under the home the password database names, a relative
# XDG_DATA_HOME is ignored, and the sound beside the copy is put there as an installed copy's is.
# A data folder that cannot be made is named. Needs root (a user with a home is made); skipped otherwise.
#   no_home.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=local_users.sh
source "$(dirname "$0")/local_users.sh"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
user=acad-home-$$
home=$work/home
add_user "$user" --create-home --home-dir "$home"

# A copy the user can run but not write, with its sound.
copy=$work/copy
mkdir -p "$copy" "$work/runtime"
cp "$program" "$(dirname "$program")"/libacademy-timer-*.so "$(dirname "$program")/sound.mp3" "$copy/"
chmod -R a+rX,go-w "$copy"
chown "$user" "$work/runtime" && chmod 700 "$work/runtime"
# The working folder, the user's: a relative folder would end up under it.
cwd=$work/cwd
mkdir -p "$cwd" && chown "$user" "$cwd"
data=$home/.local/share/academy-timer

# Runs the copy as the user with the environment given (and no other), until its database is there.
run_copy() {
  start_as_user "$user" "$work/program.log" env -i -C "$cwd" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen "$@" "$copy/AcademyTimer"
  local program_pid=$started_pid
  for _ in $(seq 100); do
    [[ -s $data/Timer.mdb && -e $data/sound.mp3 ]] && break
    grep -q "끝냅니다" "$work/program.log" && break
    sleep 0.1
  done
  sleep 0.5
  kill -TERM "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
}

for environment in "HOME unset" "HOME set" "HOME relative" "XDG_DATA_HOME relative"; do
  rm -rf "$home/.local"
  case $environment in
    "HOME unset") run_copy ;;
    "HOME set") run_copy HOME="$home" ;;
    "HOME relative") run_copy HOME=rel ;;
    "XDG_DATA_HOME relative") run_copy HOME="$home" XDG_DATA_HOME=rel ;;
  esac
  check "$environment: the database is in the user's data folder" test -s "$data/Timer.mdb"
  check "$environment: the sound beside the copy is in the user's data folder" \
    cmp -s "$copy/sound.mp3" "$data/sound.mp3"
  check "$environment: nothing was written into the copy's folder" test ! -e "$copy/Timer.mdb"
  check "$environment: nothing was made in the working folder" test -z "$(ls -A "$cwd")"
done

# A home that cannot be made: the folder is named, rather than a database error.
: >"$work/program.log"
run_copy HOME=/nonexistent-$$/home
check "a data folder that cannot be made: it is named" \
  grep -qF "/nonexistent-$$/home/.local/share/academy-timer" "$work/program.log"
check "a data folder that cannot be made: what to do is said" grep -qF "HOME" "$work/program.log"
finish
