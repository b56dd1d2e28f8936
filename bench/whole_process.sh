#!/usr/bin/env bash
# Whole-process figures of the real program on a private X server with a tray host, each beside a
# bare Qt window with a tray icon measured in the same run:
# - start-up: from starting the process to its main window being mapped, median over repeated
#   starts (the first start in an empty folder, which creates the database, is shown on its own);
# - start-up with a 50 MB database (checked before the first statement) beside the same program on
#   a small one, and the exit on SIGTERM with it, which includes the exit copy into Backup/;
# - resident memory (VmRSS) once started, with what the font files, SQLite and the program's own code
#   hold of it;
# - resident memory after opening and closing every window 100 times (academy_bench memory);
# - CPU time (utime + stime) used in 60 s with 50 running timers.
# Beside the bare window, the same window drawing one line of Korean in the program's look
# (bench_bare_text_window, found beside bench_bare_window) shows in the notes what text alone costs.
# Each figure is appended to the output file as one JSON object a line (see bench/Figures.h).
#
# Usage: bench/whole_process.sh <AcademyTimer> <bench_bare_window> <academy_bench> <figures.jsonl>
# BENCH_STARTS (default 5), BENCH_OPENINGS (100), BENCH_GROWN_MB (50) and BENCH_CPU_SECONDS (60)
# change the amounts.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
bare=$(readlink -f "$2")
bare_text=$(dirname "$bare")/bench_bare_text_window
bench=$(readlink -f "$3")
out=$4
starts=${BENCH_STARTS:-5}
openings=${BENCH_OPENINGS:-100}
cpu_seconds=${BENCH_CPU_SECONDS:-60}
grown_mb=${BENCH_GROWN_MB:-50}
running_timers=50
settle_s=2 # after the map: the program has hidden itself to the tray

work=$(mktemp -d "${TMPDIR:-/tmp}/academy-bench.XXXXXX")
app=$work/program/AcademyTimer
# shellcheck source=../tests/e2e/x_session.sh
source "$root/tests/e2e/x_session.sh"

end_session_on_exit

# Starts a program and waits for its main window to map; milliseconds from the start into
# startup_ms. The program keeps running (program_pid).
start_mapped() {
  local started main mapped
  started=$(now_us)
  start_program "$1"
  if ! main=$(poll_for 15000 main_window_of "$program_pid") ||
    ! mapped=$(poll_for 15000 event_time MapNotify "$main" "$started"); then
    echo "the main window of $1 did not map; its output:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  startup_ms=$(((mapped - started) / 1000))
}

time_one_start() {
  start_mapped "$1"
  stop_process "$program_pid"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
resident_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# Resident MB of the process's mappings of files whose path matches an extended regular expression.
mapped_mb() {
  awk -v pattern="$2" '/^[0-9a-f]+-[0-9a-f]+ / { counted = $6 ~ pattern } /^Rss:/ && counted { kb += $2 }
    END { printf "%.1f", kb / 1024 }' "/proc/$1/smaps"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# figure NAME UNIT OURS [FLOOR FLOOR_NAME] [LIMIT_KIND LIMIT] [NOTE]: one JSON line; LIMIT_KIND is
# ratio_max or max. Names and notes hold no quotes or backslashes.
figure() {
  local name=$1 unit=$2 ours=$3 floor=${4:-} floor_name=${5:-} limit_kind=${6:-} limit=${7:-} note=${8:-}
  local json="{\"figure\":\"$name\",\"unit\":\"$unit\",\"ours\":$ours"
  [[ -n $floor ]] && json+=",\"floor\":$floor,\"floor_name\":\"$floor_name\""
  [[ -n $limit_kind ]] && json+=",\"$limit_kind\":$limit"
  [[ -n $note ]] && json+=",\"note\":\"$note\""
  echo "$json}" >>"$out"
}

install_copy "$program" "$work/program"
mkdir -p "$work/bare"
cp "$bare" "$work/bare/bare_window"
cp "$bare_text" "$work/bare/bare_text_window"
start_x_session || {
  echo "setup failed: $session_error" >&2
  exit 1
}

echo "start-up, $starts starts each"
time_one_start "$app"
first_ms=$startup_ms
ours=()
floor=()
text=()
for ((i = 0; i < starts; i++)); do
  time_one_start "$app"
  ours+=("$startup_ms")
  time_one_start "$work/bare/bare_window"
  floor+=("$startup_ms")
  time_one_start "$work/bare/bare_text_window"
  text+=("$startup_ms")
done
figure "start-up: process start to main window mapped" ms "$(median "${ours[@]}")" \
  "$(median "${floor[@]}")" "bare window" ratio_max 1.5 \
  "median of $starts starts each: ${ours[*]} ms, bare ${floor[*]} ms; the first start, creating the database, $first_ms ms; the bare window drawing one Korean line, regular and bold: median $(median "${text[@]}") ms"

echo "start-up with a $grown_mb MB database, $starts starts each beside the small one"
install_copy "$program" "$work/grown"
"$bench" grown "$work/grown" "$grown_mb" >>"$work/program.log" 2>&1
grown_app=$work/grown/AcademyTimer
grown_size=$(($(stat -c %s "$work/grown/Timer.mdb") / 1024 / 1024))
time_one_start "$grown_app"
small=()
grown=()
exits=()
for ((i = 0; i < starts; i++)); do
  time_one_start "$app"
  small+=("$startup_ms")
  start_mapped "$grown_app"
  grown+=("$startup_ms")
  stopped=$(now_us)
  stop_process "$program_pid"
  exits+=("$(ms_since "$stopped")")
done
figure "start-up with a $grown_size MB database" ms "$(median "${grown[@]}")" "$(median "${small[@]}")" \
  "the same on a small database" ratio_max 1.05 \
  "median of $starts starts each: ${grown[*]} ms, small ${small[*]} ms; quick_check runs while the windows are built"
figure "exit on SIGTERM with a $grown_size MB database" ms "$(median "${exits[@]}")" "" "" "" "" \
  "median of $starts: ${exits[*]} ms; includes the exit copy into Backup/"

echo "resident memory once started"
font_files='[.](ttf|otf|ttc)$'
start_mapped "$app"
sleep "$settle_s"
ours_mb=$(resident_mb "$program_pid")
ours_fonts_mb=$(mapped_mb "$program_pid" "$font_files")
sqlite_mb=$(mapped_mb "$program_pid" '/libsqlite3[.]so')
own_mb=$(mapped_mb "$program_pid" '/(AcademyTimer|libacademy-timer-[a-z]+[.]so)$')
stop_process "$program_pid"
start_mapped "$work/bare/bare_window"
sleep "$settle_s"
bare_mb=$(resident_mb "$program_pid")
stop_process "$program_pid"
start_mapped "$work/bare/bare_text_window"
sleep "$settle_s"
text_mb=$(resident_mb "$program_pid")
text_fonts_mb=$(mapped_mb "$program_pid" "$font_files")
stop_process "$program_pid"
figure "resident memory once started" MB "$ours_mb" "$bare_mb" "bare window" "" "" \
  "VmRSS ${settle_s} s after the main window mapped; of it font files $ours_fonts_mb MB, SQLite $sqlite_mb MB, the program's own code $own_mb MB; the bare window drawing one Korean line, regular and bold: $text_mb MB, font files $text_fonts_mb MB"

echo "resident memory while every window opens and closes $openings times"
"$bench" memory "$out" "$openings" "$bare_mb" 2>>"$work/program.log" || {
  echo "academy_bench memory failed; its output:" >&2
  cat "$work/program.log" >&2
  exit 1
}

echo "CPU over ${cpu_seconds} s with $running_timers running timers"
"$bench" timers "$work/program" "$running_timers"
start_mapped "$app"
ours_pid=$program_pid
start_mapped "$work/bare/bare_window"
bare_pid=$program_pid
sleep "$settle_s"
ours_from=$(cpu_ticks "$ours_pid")
bare_from=$(cpu_ticks "$bare_pid")
sleep "$cpu_seconds"
ticks_per_s=$(getconf CLK_TCK)
ours_pct=$(awk -v t="$(($(cpu_ticks "$ours_pid") - ours_from))" -v hz="$ticks_per_s" -v s="$cpu_seconds" \
  'BEGIN { printf "%.3f", 100 * t / hz / s }')
bare_pct=$(awk -v t="$(($(cpu_ticks "$bare_pid") - bare_from))" -v hz="$ticks_per_s" -v s="$cpu_seconds" \
  'BEGIN { printf "%.3f", 100 * t / hz / s }')
figure "CPU used in ${cpu_seconds} s with $running_timers running timers" "%" "$ours_pct" "" "" max 1 \
  "utime + stime of the hidden program; the bare window used ${bare_pct} % meanwhile"
