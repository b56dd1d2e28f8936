# Sourced by the end-to-end scripts: counting checks and ending with a summary. `work` comes from
# the sourcing script; a failed run shows the program's output from $work/program.log.
# shellcheck shell=bash disable=SC2317,SC2034,SC2154

passed=0
failed=0

pass() {
  echo "PASS  $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL  $1"
  failed=$((failed + 1))
}
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  if ((failed > 0)); then
    echo "---- program output ----"
    cat "$work/program.log" 2>/dev/null || true
  fi
  echo "$passed passed, $failed failed"
  exit $((failed > 0 ? 1 : 0))
}
# A step the rest depends on failed: count it and stop.
give_up() {
  fail "$1"
  finish
}
