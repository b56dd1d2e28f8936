#!/usr/bin/env bash
# The Debian package end to end: made with cpack from a build, installed with apt-get, and the
# installed program started as an ordinary user with a home of its own, the way a login starts it
# (the command of the autostart entry) and before any tray host, as in a race at login. The
# package is purged at the end, so the machine is left as it was.
#
# Usage: package.sh <build folder>
# Needs root (apt-get); exits 77, "skipped", without it, and also on a machine where the package is
# installed already: that copy and its settings are the machine's, not the test's.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # most functions run through check and poll_for
set -euo pipefail

build=$(readlink -f "${1:?usage: package.sh <build folder>}")
if (($(id -u) != 0)); then
  echo "SKIP  installing a package needs root"
  exit 77
fi

package=academy-timer
# One run at a time: they share the installed package.
exec 9>"${TMPDIR:-/tmp}/$package-package-test.lock"
flock -w 300 9
if dpkg-query -W "$package" >/dev/null 2>&1; then
  echo "SKIP  $package $(dpkg-query -W -f='${Version}' "$package") is installed on this machine; the test leaves it alone"
  exit 77
fi
user=nobody
group=nogroup
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-package.XXXXXX")
chmod 755 "$work" # the user reaches its home inside
home=$work/home
data=$home/.local/share/$package
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=desk.sh
source "$(dirname "$0")/desk.sh"

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120 "$@" >>"$work/apt.log" 2>&1
}
installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; }
known_to_dpkg() { dpkg-query -W "$package" >/dev/null 2>&1; }
purge() { ! known_to_dpkg || apt_get purge "$package"; }

cleanup() {
  stop_programs
  stop_x_session
  purge || echo "NOTE  purging $package failed; see apt-get's output above"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the package as built ----

cd "$work"
# cpack packages what is built; the program (and its sound) must be current.
if ! cmake --build "$build" --target AcademyTimer >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  give_up "build: the program builds"
fi
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  give_up "build: cpack makes the package"
fi
debs=("$work"/cpack/"${package}"_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || give_up "build: cpack makes ${package}_<version>_<arch>.deb"
pass "build: cpack makes $(basename "$deb")"

mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
holds() { grep -qFx ".$1" <<<"$contents"; }
# The modules the program loads when wanted: the sound player, the PostgreSQL engine, the
# workbook writer, printing, the charts and the notices' HTTP posts.
modules=("/usr/lib/$package/lib$package-"{player,postgres,workbook,print,charts,http}.so)
for file in /usr/bin/AcademyTimer "${modules[@]}" /usr/share/$package/sound.mp3 \
  /usr/share/$package/notice/sms-rest /usr/share/$package/notice/sendmail \
  /usr/share/applications/$package.desktop /etc/xdg/autostart/$package.desktop \
  /usr/share/icons/hicolor/48x48/apps/$package.png /usr/share/icons/hicolor/scalable/apps/$package.svg \
  /usr/share/doc/$package/copyright; do
  check "package: holds $file" holds "$file"
done
for entry in /usr/share/applications/$package.desktop /etc/xdg/autostart/$package.desktop; do
  check "package: desktop-file-validate accepts $entry" desktop-file-validate "$work/unpacked$entry"
done
check "package: the icon is 48×48" \
  test "$(identify -format '%wx%h' "$work/unpacked/usr/share/icons/hicolor/48x48/apps/$package.png")" = 48x48
check "package: the login entry is a conffile" grep -qFx "/etc/xdg/autostart/$package.desktop" \
  <(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)

depends=$(dpkg-deb -f "$deb" Depends)
# Package names only: versions dropped, alternatives counted too.
depends_names=$(sed 's/ *([^)]*)//g; s/[,|]/ /g' <<<"$depends")
declared() { grep -qFx "$1" <(tr -s ' ' '\n' <<<"$depends_names"); }
for needed in gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-nanum; do
  check "package: depends on $needed" declared "$needed"
done
check "package: recommends qt6-translations-l10n" \
  grep -qw qt6-translations-l10n <<<"$(dpkg-deb -f "$deb" Recommends)"
# The packages the program's own libraries come from, for this machine's architecture.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
linked_packages() {
  readelf -d "$1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | while read -r library; do
    dpkg -S "*/$multiarch/$library" | cut -d: -f1
  done | sort -u
}
undeclared=()
for linked in $(for file in /usr/bin/AcademyTimer "${modules[@]}"; do linked_packages "$work/unpacked$file"; done | sort -u); do
  declared "$linked" || undeclared+=("$linked")
done
check "package: depends on the package of every linked library (undeclared: ${undeclared[*]:-none})" \
  test ${#undeclared[@]} -eq 0

# ---- installing ----

if ! apt_get install "./cpack/$(basename "$deb")" || ! installed; then
  cat "$work/apt.log"
  give_up "install: apt-get install ./$(basename "$deb")"
fi
pass "install: apt-get install ./$(basename "$deb")"
for module in "${modules[@]}"; do
  check "install: every library $(basename "$module") needs is there" \
    test -z "$(ldd "$module" | grep 'not found')"
done

# ---- a login: the program first, the tray host later ----

install -d -o "$user" -g "$group" -m 700 "$home" "$work/user-runtime"
# What an earlier version left: the data folder and its files readable by every local user.
install -d -o "$user" -g "$group" -m 755 "$home/.local" "$home/.local/share" "$data" "$data/Log"
install -o "$user" -g "$group" -m 644 /dev/null "$data/Log/DB20240310.log"
printf '[Message]\nAlarmMessage=earlier\n' | install -o "$user" -g "$group" -m 644 /dev/stdin "$data/Timer.ini"
start_display || give_up "setup: $session_error"
login_command=$(sed -n 's/^Exec=//p' "/etc/xdg/autostart/$package.desktop")
cat >"$work/login" <<EOF
#!/bin/sh
exec setpriv --reuid=$user --regid=$group --clear-groups env -i HOME=$home \
  XDG_RUNTIME_DIR=$work/user-runtime DISPLAY=$DISPLAY DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS \
  LANG=C.UTF-8 PATH=/usr/bin:/bin $login_command
EOF
chmod 755 "$work/login"
start_program "$work/login"
main=$(poll_for 15000 main_window_of "$program_pid") ||
  give_up "login start: the autostart entry's \"$login_command\" opens the main window"
pass "login start: the autostart entry's \"$login_command\" opens the main window"
check "login start: the program runs from /usr/bin/AcademyTimer as $user" \
  test "$(readlink "/proc/$program_pid/exe")" = /usr/bin/AcademyTimer -a "$(stat -c %U "/proc/$program_pid")" = "$user"
sleep 1.5 # past the moment it would hide to a tray
check "no tray host yet: the main window stays on screen" viewable "$main"
# A class timer wants the sound for its alarm: setting one loads the sound player's module.
set_timer_in "$main" Kim 60
check "timer: the installed program finds its modules (a timer set loads the sound player's)" \
  wait_until 5000 grep -qF "/usr/lib/$package/lib$package-player.so" "/proc/$program_pid/maps"
start_tray_host || give_up "setup: $session_error"
check "tray host later: the tray icon appears in it" wait_until 5000 tray_icon_of "$program_pid"

# ---- its files ----

check "data: Timer.mdb, Timer.ini and sound.mp3 are in ~/.local/share/$package" \
  wait_until 3000 test -f "$data/Timer.mdb" -a -f "$data/Timer.ini" -a -f "$data/sound.mp3"
check "data: sound.mp3 is the shipped /usr/share/$package/sound.mp3" \
  cmp -s "$data/sound.mp3" "/usr/share/$package/sound.mp3"
check "data: the files belong to $user" \
  test "$(stat -c %U "$data/Timer.mdb" "$data/Timer.ini" "$data/sound.mp3" | sort -u)" = "$user"
check "data: nothing is written beside the program in /usr/bin" \
  test ! -e /usr/bin/Timer.mdb -a ! -e /usr/bin/Timer.ini
# The day's copy comes a moment after the window.
wait_until 10000 compgen -G "$data/Backup/Timer-*.mdb" >/dev/null || true
mode_of() { stat -c %a "$1" 2>/dev/null; }
for private in "$data:700" "$data/Log:700" "$data/Backup:700" "$data/Timer.mdb:600" "$data/Timer.ini:600" \
  "$data/Log/DB20240310.log:600" "$(compgen -G "$data/Backup/Timer-*.mdb" | head -n1):600"; do
  file=${private%:*}
  check "data: ${file#"$data"/} is the user's only (mode ${private##*:}, found $(mode_of "$file"))" \
    test "$(mode_of "$file")" = "${private##*:}"
done

signalled=$(now_us)
kill -TERM "$program_pid" 2>/dev/null || true
if wait_until 3000 exited "$program_pid"; then
  collect_exit_code "$program_pid"
  check "end: SIGTERM ends the program with code 0 (code $exit_code, $(ms_since "$signalled") ms)" \
    test "$exit_code" -eq 0
else
  fail "end: SIGTERM ends the program within 3 s"
fi

# ---- removing ----

if purge && ! known_to_dpkg; then
  pass "remove: apt-get purge $package"
else
  cat "$work/apt.log"
  fail "remove: apt-get purge $package"
fi
check "remove: the program, its shared files and the login entry are gone" \
  test ! -e /usr/bin/AcademyTimer -a ! -e "/usr/share/$package" -a ! -e "/etc/xdg/autostart/$package.desktop"

finish
