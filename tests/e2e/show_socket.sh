#!/usr/bin/env bash
# Another local user cannot take the socket through which a second start asks the running program
# to show its window: the other user listens, before the desk starts, wherever the desk's copy could
# be looked for in the shared temporary folder, and hears nothing. A lock naming the running copy's
# process in another copy's folder does not stop that copy. Needs root (two local users are
# made with useradd); skipped otherwise.
#   show_socket.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=local_users.sh
source "$(dirname "$0")/local_users.sh"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
desk=acad-desk-$$
other=acad-othr-$$
add_user "$desk"
add_user "$other"

shared=$work/tmp
mkdir -p "$shared" && chmod 1777 "$shared"
copy=$work/desk
mkdir -p "$copy" "$work/home"
cp "$program" "$copy/AcademyTimer"
cp "$(dirname "$program")"/libacademy-timer-*.so "$copy/"
chown -R "$desk:$desk" "$copy" "$work/home"
desk_uid=$(id -u "$desk")
hash=$(printf %s "$(realpath "$copy")" | sha1sum | cut -c1-16)
heard=$work/heard
touch "$heard" && chown "$other:$other" "$heard"

# The other user's listeners: where copies used to put the socket, and in a folder under the name a
# copy would make for its user.
as_user "$other" mkdir -m 777 "$shared/academy-timer-$desk_uid"
start_as_user "$other" "$work/listener.log" /usr/bin/python3 -c '
import os, select, socket, sys
listeners = []
for path in sys.argv[2:]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    os.chmod(path, 0o777)
    s.listen(8)
    listeners.append(s)
while True:
    for s in select.select(listeners, [], [])[0]:
        c, _ = s.accept()
        c.settimeout(2)
        try:
            data = c.recv(64)
        except OSError:
            data = b""
        with open(sys.argv[1], "ab") as out:
            out.write(data)
        c.close()
' "$heard" "$shared/academy-timer-$hash" "$shared/academy-timer-$desk_uid/academy-timer-$hash"
sleep 1

desk_environment=(env -u XDG_RUNTIME_DIR TMPDIR="$shared" HOME="$work/home" QT_QPA_PLATFORM=offscreen)
start_as_user "$desk" "$work/program.log" "${desk_environment[@]}" "$copy/AcademyTimer"
first=$started_pid
for _ in $(seq 50); do
  [[ -e $copy/.Timer.lock ]] && break
  sleep 0.1
done
sleep 1
as_user "$desk" "${desk_environment[@]}" "$copy/AcademyTimer" >>"$work/program.log" 2>&1
check "the second start has ended" test $? -eq 0
sleep 1
check "the other user's listeners heard nothing" test ! -s "$heard"
check "the running program says why it has no socket" grep -q "다른 사용자도 들어갈 수 있는 폴더" "$work/program.log"
check "the running program still runs" kill -0 "$first"

# A copy in another folder whose lock names the running copy's process (a folder copied while it
# ran): nothing answers for that folder and nothing holds its lock, so the copy takes it over and
# starts, rather than ending without a word.
second_copy=$work/desk2
mkdir -p "$second_copy"
cp "$copy/AcademyTimer" "$copy"/libacademy-timer-*.so "$second_copy/"
printf '%s\nAcademyTimer\n%s\n' "$first" "$(hostname)" >"$second_copy/.Timer.lock"
chown -R "$desk:$desk" "$second_copy"
start_as_user "$desk" "$work/program.log" "${desk_environment[@]}" "$second_copy/AcademyTimer"
second=$started_pid
for _ in $(seq 100); do
  [[ -s $second_copy/Timer.mdb ]] && break
  sleep 0.1
done
check "a lock naming another folder's running copy: the copy starts" test -s "$second_copy/Timer.mdb"
check "a lock naming another folder's running copy: it keeps running" kill -0 "$second"
check "a lock naming another folder's running copy: the lock is now its own" \
  grep -qx "$second" <(head -1 "$second_copy/.Timer.lock")
finish
