# Sourced by end-to-end scripts that work the desk through its windows as the operator does:
# the tray menu, the collection window's check-all box and buttons, the question boxes; and
# that read Timer.mdb behind it. Needs x_session.sh sourced first.
# shellcheck shell=bash disable=SC2034,SC2154

desk_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The tray menu's commands, counted from the top (separators are passed over by the keys).
menu_attendance=2
menu_collection=3
menu_payment_report=4
menu_statistics=5

# Waits until the program shows its tray icon; into `icon`.
wait_for_tray_icon() {
  icon=$(poll_for "${2:-15000}" tray_icon_of "$1")
}

# As wait_for_tray_icon, answering the notices the program shows meanwhile (a start-up message
# may come before the icon); their number goes into `notices`.
wait_for_tray_icon_answering() {
  local deadline=$(($(now_us) + 15000000))
  notices=0
  until icon=$(tray_icon_of "$1"); do
    (($(now_us) < deadline)) || return 1
    notices=$((notices + $(dismiss_notices "$1")))
    sleep 0.25
  done
}

# A viewable window of the program whose title begins with the text; its id is printed.
shown_window_of() {
  local w
  for w in $(windows_named "$1" "^$2"); do
    viewable "$w" && echo "$w" && return 0
  done
  return 1
}

# Chooses a command of the tray menu (a number above) and waits for the window titled $3.
open_from_tray() {
  local pid=$1 item=$2 title=$3 attempt
  for attempt in 1 2; do
    choose_from_tray_menu "$pid" "$item" && poll_for 15000 shown_window_of "$pid" "$title" && return 0
    # Keys sent before the menu grabbed the keyboard are lost and leave it open.
    xdotool key Escape 2>/dev/null || true
    sleep 0.3
  done
  return 1
}

# Fails when the menu is still open afterwards. A menu is mapped before it holds the keyboard, and
# keys sent before are lost: they go again until the menu closes (a loaded machine may be slow).
choose_from_tray_menu() {
  local pid=$1 item=$2 opened menu keys=() attempt
  opened=$(now_us)
  xdotool mousemove --window "$icon" 5 5 click 3 || return 1
  menu=$(poll_for 15000 popup_of "$pid" "$opened") || return 1
  for ((; item > 0; item--)); do keys+=(Down); done
  for attempt in 1 2 3 4; do
    sleep 0.4
    xdotool key "${keys[@]}" Return || return 1
    wait_until 5000 bash -c "! xwininfo -id $menu 2>/dev/null | grep -q IsViewable" && return 0
  done
  return 1
}

# The collection window ("수납처리", 825 × 685): the header's check-all box sits in the first
# column of the list right under the 137-pixel top panel; the buttons "수납" and "수납취소" end
# the filter line at the panel's bottom right.
collection_check_all() { xdotool mousemove --window "$1" 11 150 click 1; }
collection_pay() { xdotool mousemove --window "$1" "$collection_pay_x" "$collection_buttons_y" click 1; }
collection_cancel() { xdotool mousemove --window "$1" "$collection_cancel_x" "$collection_buttons_y" click 1; }
collection_pay_x=690
collection_cancel_x=776
collection_buttons_y=117

# Answers the question box now open over the program with OK (its default button).
answer_ok() {
  local box
  box=$(poll_for 5000 shown_window_of "$1" "$2") || return 1
  xdotool windowfocus --sync "$box" key Return
}

# Runs SQL on a copy's database with Debian's python3 and prints the rows, "|" between cells.
db_rows() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
for row in db.execute(sys.argv[2]):
    print("|".join("" if v is None else str(v) for v in row))
db.commit()
PY
}

# Says OK to every notice box the program shows (a dialog titled with the program's name) until
# none has come for the given milliseconds (default 1000); prints how many it closed.
answer_notices() {
  local closed=0 quiet=0 now polls=$((${2:-1000} / 250))
  while ((quiet < polls)); do
    now=$(dismiss_notices "$1")
    closed=$((closed + now))
    if ((now == 0)); then quiet=$((quiet + 1)); else quiet=0; fi
    sleep 0.25
  done
  echo "$closed"
}
dismiss_notices() {
  local closed=0 w
  for w in $(windows_named "$1" '^타이머$'); do
    if viewable "$w" && xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q DIALOG; then
      xdotool windowfocus --sync "$w" key Return 2>/dev/null && closed=$((closed + 1))
    fi
  done
  echo "$closed"
}

# Closes a window with Escape, as the operator would, and waits until it is gone.
close_with_escape() {
  xdotool windowfocus --sync "$1" key Escape 2>/dev/null || true
  wait_until 20000 bash -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable"
}

# ---- the main window's timer list ----

# Shows a running copy's main window (a second start asks it to) at a place of its own on the
# screen, so that two desks' windows never cover each other.
show_main_window_at() {
  local program=$1 main=$2 x=$3 y=$4
  timeout 15 "$program" >>"$work/program.log" 2>&1 || true
  wait_until 5000 viewable "$main" || return 1
  xdotool windowmove --sync "$main" "$x" "$y"
}

# Sets a class timer through the main window as the operator does: a click into the name edit
# (the 177-pixel field right of the short label "이름"), the name, Enter, the minutes, Enter.
set_timer_in() {
  local main=$1 name=$2 minutes=$3
  timeout 5 xdotool windowfocus --sync "$main" || true
  xdotool mousemove --window "$main" 120 32 click 1 || true
  sleep 0.2
  xdotool type --delay 40 "$name" || true
  xdotool key Return ctrl+a || true
  xdotool type --delay 40 "$minutes" || true
  xdotool key Return || true
}

# The list starts under the 65-pixel entry panel with a 22-pixel header; its rows are 22 pixels
# high, its columns 100 pixels wide: name, start, end, time left, "취소".
timer_cell_y() { echo $((87 + ($1 - 1) * 22)); }

# Presses the "취소" cell of a row of the list.
click_timer_cancel() {
  xdotool mousemove --window "$1" 450 $(($(timer_cell_y "$2") + 11)) click 1
}

# A cell of the list as it shows on the screen, in ImageMagick's words for the format given.
timer_cell_reads() {
  local main=$1 column=$2 row=$3 format=$4
  import -window "$main" -crop "94x18+$((column * 100 + 3))+$(($(timer_cell_y "$row") + 2))" +repage \
    -format "$format" info: 2>/dev/null
}

# What a cell of the list shows: the width in pixels of its text, 0 when it is empty. Different
# texts of one font read as different widths.
timer_cell_width() {
  local box
  box=$(timer_cell_reads "$1" "$2" "$3" '%@') || return 1
  echo "${box%%x*}"
}

# True once a cell of the list shows something else than it did when the call began (the time
# left of a running timer does, every second); waits the milliseconds given at most.
timer_cell_changes() {
  local before
  before=$(timer_cell_reads "$1" "$2" "$3" '%#') || return 1
  wait_until "$4" timer_cell_differs "$1" "$2" "$3" "$before"
}
timer_cell_differs() { [[ $(timer_cell_reads "$1" "$2" "$3" '%#') != "$4" ]]; }

# The widths of the names in the first rows of the list, as "w1 w2 …".
timer_names_shown() {
  local main=$1 rows=$2 row widths=()
  for ((row = 1; row <= rows; row++)); do widths+=("$(timer_cell_width "$main" 0 "$row")"); done
  echo "${widths[*]}"
}

# ---- desks on a PostgreSQL server (a cluster of tests/pg/cluster.sh) ----

# Points a copy's Timer.ini at the cluster in a folder.
# A throw-away PostgreSQL cluster in the work folder for this run (its folder into `cluster`),
# stopped with the programs and the X session however the script ends.
start_cluster() {
  cluster=$work/pg
  chmod 755 "$work" # the server runs as nobody and must reach its folder
  trap end_session_and_cluster EXIT
  trap 'exit 130' INT TERM
  server start
}
# start, stop, down (fast), up, pause (SIGSTOP), resume: see tests/pg/cluster.sh.
server() { bash "$desk_dir/../pg/cluster.sh" "$1" "$cluster"; }
end_session_and_cluster() {
  stop_programs
  stop_x_session
  server stop
  rm -rf "$work"
}

use_cluster() {
  printf '[Database]\nEngine=PostgreSQL\nConnection=host=%s user=academy dbname=postgres\n' "$2" >"$1/Timer.ini"
}

# Runs SQL on the cluster's server and prints the rows, "|" between cells.
server_rows() {
  local psql=(/usr/lib/postgresql/*/bin/psql)
  "${psql[-1]}" "host=$1 user=academy dbname=postgres" -XAtq -c "$2"
}
