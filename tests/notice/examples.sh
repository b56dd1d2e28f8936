#!/usr/bin/env bash
# The example gateway commands of packaging/notice: their arguments, and names and texts that stay
# data (quotes, $(…), ;, newlines, Korean, emoji) in what they would send (--dry-run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../packaging/notice" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$here/../e2e/checks.sh"

text=$'해오름학원: O\'Brien "$(touch pwned)"; rm -rf / `id` 학생이\n14:05에 등원했습니다 😀'
export ACADEMY_PHONE=01012345678 ACADEMY_EVENT_ID=arrival:20261213:3:1

dry=0
out=$("$examples/sms-rest" --url https://sms.example.net/v1/messages --from 0212345678 --token-file /none --dry-run "$text" 2>/dev/null) || dry=$?
check "sms-rest: a dry run never counts as sent ($dry)" test "$dry" -ne 0
check "sms-rest: the request it would send" test "$(head -1 <<<"$out")" = "POST https://sms.example.net/v1/messages"
check "sms-rest: the text and phone as JSON data" /usr/bin/python3 -c '
import json, sys
body = json.loads(sys.argv[1].split("\n", 1)[1])
assert body == {"to": "01012345678", "from": "0212345678", "text": sys.argv[2], "reference": "arrival:20261213:3:1"}, body
' "$out" "$text"
set +e
"$examples/sms-rest" --url u --from f "$text" 2>/dev/null; missing=$?
"$examples/sms-rest" --url u --from f --token-file t --bogus x "$text" 2>/dev/null; unknown=$?
env -u ACADEMY_PHONE "$examples/sms-rest" --url u --from f --token-file t --dry-run "$text" 2>/dev/null; nophone=$?
"$examples/sms-rest" --url http://127.0.0.1:9/ --from f --token-file /none "$text" 2>/dev/null; notoken=$?
set -e
check "sms-rest: a missing option is refused ($missing)" test "$missing" -eq 2
check "sms-rest: an unknown option is refused ($unknown)" test "$unknown" -eq 2
check "sms-rest: without the program's environment it refuses ($nophone)" test "$nophone" -ne 0
check "sms-rest: an unreadable token file fails, to be tried again ($notoken)" test "$notoken" -ne 0

# The API's answers on loopback: a 4xx is final (65), 408, 429 and 5xx are tried again.
printf 'secret\n' >token && chmod 600 token
coproc receiver { exec /usr/bin/python3 "$here/receiver.py" "$work/requests.jsonl" 400,503,429,201; }
read -r port <&"${receiver[0]}"
for answer in 400:65 503:75 429:75 201:0; do
  set +e
  "$examples/sms-rest" --url "http://127.0.0.1:$port/v1/messages" --from 0212345678 --token-file token "$text" 2>/dev/null
  code=$?
  set -e
  check "sms-rest: HTTP ${answer%:*} exits ${answer#*:} ($code)" test "$code" -eq "${answer#*:}"
done
kill "$receiver_PID"
check "sms-rest: the bearer token went in its header" \
  grep -q '"Authorization": "Bearer secret"' "$work/requests.jsonl"

dry=0
out=$("$examples/sendmail" --from desk@academy.example --to-domain sms.example.net --dry-run "$text" 2>/dev/null) || dry=$?
check "sendmail: a dry run never counts as sent ($dry)" test "$dry" -ne 0
check "sendmail: the mail it would send" /usr/bin/python3 -c '
import sys
from email import message_from_string, policy
m = message_from_string(sys.argv[1], policy=policy.default)
assert m["To"] == "01012345678@sms.example.net" and m["From"] == "desk@academy.example", (m["To"], m["From"])
assert m["Subject"] == "학원 알림" and m.get_content().rstrip("\n") == sys.argv[2], m.get_content()
' "$out" "$text"
set +e
"$examples/sendmail" --from a "$text" 2>/dev/null; noto=$?
set -e
check "sendmail: without --to or --to-domain it refuses ($noto)" test "$noto" -eq 2
check "nothing ran from the text" test ! -e pwned
finish
