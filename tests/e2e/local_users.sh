# Sourced by the end-to-end scripts that need local users of their own: as root only (the script
# is skipped otherwise). Makes $work; at exit ends the processes in $pids and removes the users
# made with add_user, and $work.
# shellcheck shell=bash disable=SC2034
if [[ $(id -u) -ne 0 ]] || ! command -v useradd >/dev/null; then
  echo "SKIP  needs root and useradd"
  exit 77
fi
work=$(mktemp -d /tmp/academy-users.XXXXXX)
chmod 755 "$work"
users=()
pids=()
# add_user NAME [useradd options]
add_user() {
  useradd --shell /usr/sbin/nologin "${@:2}" "$1" || exit 1
  users+=("$1")
}
# as_user NAME COMMAND...: runs it as that user, with no other groups, and waits for it
as_user() {
  setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups -- "${@:2}"
}
# start_as_user NAME LOG COMMAND...: runs it as that user in the background, its output added to
# LOG; started_pid is its process (setpriv becomes the command).
start_as_user() {
  setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups -- "${@:3}" >>"$2" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
}
remove_users() {
  local pid user
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for user in "${users[@]}"; do userdel "$user" 2>/dev/null; done
  rm -rf "$work"
}
trap remove_users EXIT
