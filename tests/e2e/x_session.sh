# Sourced by the end-to-end test and the start-up benchmark: a private X server with trayer as the
# tray host, a time-stamped log of the root window's events, and copies of the program to run.
#
# The sourcing script sets `work` (its temporary folder) and calls stop_x_session and
# stop_programs when it ends.
# Results go into globals the sourcing script reads; `work` comes from it.
# shellcheck shell=bash disable=SC2317,SC2034,SC2154

export LC_ALL=C.UTF-8
events=$work/root-events.log
helpers=()  # Xvfb, the event logger, trayer
programs=() # every copy of the program started, latest in program_pid

now_us() { echo "${EPOCHREALTIME/./}"; }
ms_since() { echo $((($(now_us) - $1) / 1000)); }

# Runs a command every 50 ms until it succeeds or the milliseconds run out; prints its output then.
poll_for() {
  local deadline=$(($(now_us) + $1 * 1000)) out
  shift
  until out=$("$@"); do
    (($(now_us) < deadline)) || return 1
    sleep 0.05
  done
  printf '%s\n' "$out"
}
wait_until() { poll_for "$@" >/dev/null; }

# True once the process is gone or a zombie (our own children stay zombies until waited for).
exited() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}
running() { ! exited "$1"; }

stop_process() {
  kill -TERM "$1" 2>/dev/null || return 0
  wait_until 3000 exited "$1" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# ---- the program ----

# Copies the program (as AcademyTimer), the modules it loads when wanted and the sound beside it
# into a folder of its own; it keeps its files there.
install_copy() {
  local program=$1 dir=$2 module
  mkdir -p "$dir"
  cp "$program" "$dir/AcademyTimer"
  for module in "$(dirname "$program")"/libacademy-timer-*.so; do
    [[ -f $module ]] && cp "$module" "$dir/"
  done
  if [[ -f $(dirname "$program")/sound.mp3 ]]; then
    cp "$(dirname "$program")/sound.mp3" "$dir/"
  else
    echo "NOTE  no sound.mp3 beside $program: alarms stay silent"
  fi
}

# Starts a copy in the background; its output goes to $work/program.log.
start_program() {
  "$1" >>"$work/program.log" 2>&1 &
  program_pid=$!
  programs+=("$program_pid")
}

# Exit code of a copy that has ended, into exit_code.
collect_exit_code() {
  exit_code=0
  wait "$1" || exit_code=$?
}

stop_programs() {
  local pid
  for pid in "${programs[@]}"; do stop_process "$pid"; done
}

# ---- X windows ----

hex() { printf '0x%x' "$1"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Every structure change among the root's children, each line stamped with its arrival time (µs),
# so a window that shows only briefly cannot slip between two polls. The tray host's MANAGER
# announcement (a client message to the root) arrives here too.
log_root_events() {
  mkfifo "$work/xev.fifo"
  while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done \
    <"$work/xev.fifo" >"$events" &
  helpers+=($!)
  xev -root -event structure -event substructure -event property >"$work/xev.fifo" 2>/dev/null &
  helpers+=($!)
  # Listening once a root property change of our own comes through.
  wait_until 5000 mark_root_seen
}
mark_root_seen() {
  xprop -root -f E2E_LISTENING 8s -set E2E_LISTENING yes && grep -q E2E_LISTENING "$events"
}
tray_announced() { grep -q '(MANAGER)' "$events"; }

# Real (not synthetic) events of a kind at or after a time, one a line: the time, then xev's
# detail line ("event 0x…, window 0x…, override NO").
events_since() {
  awk -v kind="$1" -v since="$2" '
    $2 == kind && /synthetic NO/ { t = $1; if ((getline) > 0 && t >= since) { $1 = t; print } }' "$events"
}
# Time of the first event of a kind for a window at or after a time.
event_time() {
  events_since "$1" "$3" |
    awk -v win="window $(hex "$2")," 'index($0, win) { print $1; found = 1; exit } END { exit !found }'
}

# xdotool's search matches any of its conditions unless told --all.
windows_named() { xdotool search --all --pid "$1" --name "$2" 2>/dev/null; }

# The main window: the program's big window titled "타이머" (Qt also gives a 1×1 helper window
# the application's name).
main_window_of() {
  local w
  for w in $(windows_named "$1" '^타이머$'); do
    (($(xwininfo -id "$w" | sed -n 's/^ *Width: *//p') >= 400)) && echo "$w" && return 0
  done
  return 1
}

# A shown alarm window of the program.
alarm_window_of() {
  local w
  for w in $(windows_named "$1" '^알람 메시지'); do
    viewable "$w" && echo "$w" && return 0
  done
  return 1
}

# The tray icon. A tray host embeds an icon (XEMBED) by reparenting the icon's window into a socket
# window of its own panel, so a viewable window of our process inside trayer's panel is exactly an
# icon shown in the tray, whatever the window is called.
tray_icon_of() {
  local panel tree w
  panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ { print $1; exit }')
  [[ -n $panel ]] || return 1
  tree=$(xwininfo -tree -id "$panel")
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    grep -q "^ *$(hex "$w") " <<<"$tree" && viewable "$w" && echo "$w" && return 0
  done
  return 1
}

# A pop-up menu is an override-redirect window; the first one of our process mapped since a time.
popup_of() {
  local ours w
  ours=" $(xdotool search --pid "$1" 2>/dev/null | xargs -r printf '0x%x ') "
  for w in $(events_since MapNotify "$2" | awk '/override YES/ { sub(",", "", $5); print $5 }'); do
    [[ $ours == *" $w "* ]] && echo "$w" && return 0
  done
  return 1
}

# ---- the session ----

# Starts Xvfb on a free display, the event log and trayer, and points this shell's programs at
# them. On failure, session_error says which step failed.
start_x_session() {
  start_display && start_tray_host
}

# Xvfb and the event log, without a tray host yet.
start_display() {
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  Xvfb -displayfd 3 -screen 0 "${screen_size:-1280x1024}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  helpers+=($!)
  if ! wait_until 10000 test -s "$work/display"; then
    session_error="Xvfb starts ($(cat "$work/xvfb.log"))"
    return 1
  fi
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset XAUTHORITY
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=$work/runtime
  # No session bus: Qt then uses the X11 tray (XEMBED), and nothing starts a bus of its own.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus

  if ! log_root_events; then
    session_error="xev reports the root window's events"
    return 1
  fi
}

# Starts trayer as the tray host; on failure, session_error says so.
start_tray_host() {
  trayer --edge top --align right --widthtype request --height 32 --transparent false \
    >"$work/trayer.log" 2>&1 &
  helpers+=($!)
  if ! wait_until 10000 tray_announced; then
    session_error="trayer takes the system tray"
    return 1
  fi
}

stop_x_session() {
  local i
  for ((i = ${#helpers[@]} - 1; i >= 0; i--)); do stop_process "${helpers[i]}"; done
}

# Leaves nothing behind however the script ends: the programs, the X session, the work folder.
end_session() {
  stop_programs
  stop_x_session
  rm -rf "$work"
}
end_session_on_exit() {
  trap end_session EXIT
  trap 'exit 130' INT TERM
}
