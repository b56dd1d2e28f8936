#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: data, log and Unix socket in one folder, no TCP.
# The server refuses to run as root (CI runs as root), so it then runs as nobody.
#   cluster.sh start DIR [DATABASE...]
#                            initdb + start, and these databases besides postgres; clients connect
#                            with "host=DIR user=academy"
#   cluster.sh stop DIR      stop and remove DIR
#   cluster.sh pause DIR     SIGSTOP to every server process; resume sends SIGCONT
#   cluster.sh down DIR      stop the server (fast), keeping its data; up starts it again
set -euo pipefail
action=$1
dir=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

server_start() {
  (cd "$dir" && as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_prepared_transactions=4" \
    start >/dev/null)
}

server_stop() {
  [ -f "$dir/data/postmaster.pid" ] || return 0
  (cd "$dir" && as_owner "$bindir/pg_ctl" -D "$dir/data" -m "$1" -w -t 60 stop >/dev/null) || true
}

# The postmaster and every process it started.
server_pids() {
  local main
  main=$(head -n 1 "$dir/data/postmaster.pid")
  echo "$main"
  for status in /proc/[0-9]*/status; do
    [ "$(awk '/^PPid:/ {print $2}' "$status" 2>/dev/null)" = "$main" ] && basename "$(dirname "$status")"
  done
  return 0
}

case $action in
  start)
    server_stop immediate
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
    (cd "$dir" && as_owner "$bindir/initdb" -D "$dir/data" -U academy -A trust -E UTF8 --locale=C \
      --no-sync >"$dir/initdb.log" 2>&1) || { cat "$dir/initdb.log" >&2; exit 1; }
    server_start || { cat "$dir/server.log" >&2; exit 1; }
    for database in "${@:3}"; do
      as_owner "$bindir/createdb" -h "$dir" -U academy "$database"
    done
    ;;
  stop)
    server_stop immediate
    rm -rf "$dir"
    ;;
  down) server_stop fast ;;
  up) server_start ;;
  pause) kill -STOP $(server_pids) ;;
  resume) kill -CONT $(server_pids) ;;
  *)
    echo "usage: $0 start|stop|down|up|pause|resume DIR" >&2
    exit 2
    ;;
esac
