#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install --prefix` into a fresh prefix puts down every file of the program, and from a
# build that has not made them all, none: it says which command builds them instead.
#
# Usage: install_test.sh BUILD_FOLDER SOURCE_FOLDER WINDOW_MODULE
# WINDOW_MODULE is where the window's module goes, relative to the prefix.
set -euo pipefail

build=$1
source=$2
module=$3
. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"

expected=(
    bin/kt517
    "$module"
    share/applications/kt517.desktop
    share/kt517/autostart/kt517.desktop
    share/icons/hicolor/scalable/apps/kt517.svg
    share/metainfo/org.example.kt517.metainfo.xml
    share/systemd/user/kt517.service
    lib/systemd/system/kt517.service
    lib/sysusers.d/kt517.conf
    share/man/man1/kt517.1.gz
    share/doc/kt517/copyright
    share/doc/kt517/changelog.gz
)

# All of them, from a build that made everything.
cmake --install "$build" --prefix "$work/all" >/dev/null
installed=$(cd "$work/all" && find . -type f -printf '%P\n' | sort)
[ "$installed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    fail "installed files differ from the expected ones:
$(diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed") || true)"

# The entry for start at sign-in is one the desktop takes, and starts what the menu's starts.
autostart=$work/all/share/kt517/autostart/kt517.desktop
desktop-file-validate "$autostart" || fail "desktop-file-validate rejects the autostart entry"
[ "$(grep '^Exec=' "$autostart")" = "$(grep '^Exec=' "$work/all/share/applications/kt517.desktop")" ] ||
    fail "the autostart entry starts $(grep '^Exec=' "$autostart"), not what the menu entry starts"
# Both entries are for every desktop: none names the desktops it is shown on or kept from, or
# hides itself, which still validates.
for entry in "$autostart" "$work/all/share/applications/kt517.desktop"; do
    ! grep -E '^(OnlyShowIn|NotShowIn)=|^Hidden=true' "$entry" ||
        fail "${entry#"$work/all/"} is not for every desktop"
done

# None of them, from a build folder configured as scripts/start does it, where only the program
# and its window's module were built (stand-ins here): its manual page and change log are
# missing.
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKT517_BUILD_TESTS=OFF >/dev/null
cp "$build/app/kt517" "$work/build/app/kt517"
mkdir -p "$(dirname "$work/build/$module")"
cp "$build/$module" "$work/build/$module"
status=0
said=$(cmake --install "$work/build" --prefix "$work/none" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "an install from a build without the manual page succeeded"
left=$(find "$work/none" -mindepth 1 2>/dev/null || true)
[ -z "$left" ] || fail "an install that failed left files behind: $left"
grep -qF "cmake --build \"$work/build\"" <<<"$said" ||
    fail "the failed install does not say how to build what it needs: $said"
grep -qF "$work/build/app/kt517.1.gz" <<<"$said" || fail "the failed install names no manual page"
passed
