#!/usr/bin/env bash
# A machine where the package is installed already, its login entry edited by its owner: the
# package test installs nothing there and says why (skipped), and the package and the edit stay
# exactly as they were.
#
# Usage: package_kept.sh <build folder>
# Needs root (dpkg); exits 77, "skipped", without it or where the package is installed already.

# shellcheck source-path=SCRIPTDIR disable=SC2317 # functions run through check and the trap
set -euo pipefail

build=$(readlink -f "${1:?usage: package_kept.sh <build folder>}")
package=academy-timer
version=0.0.1-kept
entry=/etc/xdg/autostart/$package.desktop
if (($(id -u) != 0)); then
  echo "SKIP  installing a package needs root"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/academy-kept.XXXXXX")
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

ours_installed() { [[ $(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) == "$version" ]]; }
cleanup() {
  if ours_installed; then dpkg --purge "$package" >>"$work/dpkg.log" 2>&1 || echo "NOTE  purging the stand-in failed"; fi
  rm -rf "$work"
}

# The stand-in for the owner's copy: a package of the same name whose login entry is switched off.
mkdir -p "$work/root/DEBIAN" "$work/root$(dirname "$entry")"
printf '[Desktop Entry]\nType=Application\nName=타이머\nExec=AcademyTimer\nHidden=true\n' >"$work/root$entry"
cp "$work/root$entry" "$work/edited.desktop"
printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: tests <tests@localhost>\nDescription: the owner'"'"'s copy\n' \
  "$package" "$version" >"$work/root/DEBIAN/control"
echo "$entry" >"$work/root/DEBIAN/conffiles"
dpkg-deb --build "$work/root" "$work/kept.deb" >/dev/null

exec 9>"${TMPDIR:-/tmp}/$package-package-test.lock"
flock -w 300 9
if dpkg-query -W "$package" >/dev/null 2>&1; then
  echo "SKIP  $package is installed on this machine already"
  rm -rf "$work"
  exit 77
fi
trap cleanup EXIT
dpkg -i "$work/kept.deb" >"$work/dpkg.log" 2>&1 || give_up "setup: the stand-in installs ($(cat "$work/dpkg.log"))"
flock -u 9

code=0
bash "$(dirname "$0")/package.sh" "$build" >"$work/package.log" 2>&1 || code=$?
sed 's/^/      /' "$work/package.log" | head -n 5
check "the package test is skipped (exit 77, was $code)" test "$code" -eq 77
check "it says why: the package is installed" grep -q "^SKIP .*$package.*installed" "$work/package.log"
check "the installed package stays, at its version" ours_installed
check "the owner's edit of the login entry stays" cmp -s "$entry" "$work/edited.desktop"
finish
