#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Windows installer under Wine silently, as a user would, and checks what it put
# down: every file the program loads beside it and the Start menu entry. The installed program
# runs from drive C without the build's DLL path: a run without a window writes the document,
# also with only Qt Core and the run-time libraries beside it; the Start menu entry, read
# through the shell's own interface, names the program and its folder, and opened as the shell
# opens it shows the window, which Alt+Q ends. Start at sign-in is off unless asked for. The
# uninstaller then takes all of it away, its registry key too. Installed again with /STARTUP,
# the installer puts a shortcut into the installing user's own Startup folder alone, which
# starts the program in the same way and goes with the uninstaller. Installed through its
# pages, its finish page starts the program through the shell. The Wine prefix and the X
# server are the ones scripts/windows set up (WINEPREFIX, DISPLAY).
#
# The installed program's file names itself, its version, line and copyright as Properties
# reads them, and the Apps entry names the publisher, the version and the size.
#
# Usage: windows_installer_test.sh INSTALLER SHORTCUT_TARGET VERSION_INFO
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/window_helpers.sh"

installer=$1
shortcut_target=$2
version_info=$3
version=$(basename "$installer")
version=${version#kt517-}
version=${version%-win64.exe}
: "${WINEPREFIX:?run through scripts/windows}" "${DISPLAY:?run through scripts/windows}"
program_pid=

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/failure.sh"
fail_ends

installed="$WINEPREFIX/drive_c/Program Files/kt517"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/kt517"
wine "$installer" /S
for file in kt517.exe kt517window.dll Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    LICENSE.txt Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer put no $file in place"
done
[ -f "$menu/kt517.lnk" ] || fail "no Start menu entry"

# What Properties and Task Manager show of the program, and Apps of its installation.
copyright=$(grep -m 1 '^Copyright' "$(dirname "${BASH_SOURCE[0]}")/../../LICENSE")
said=$(wine "$version_info" "$(winepath -w "$installed/kt517.exe")" ProductName ProductVersion \
    FileVersion FileDescription LegalCopyright CompanyName | tr -d '\r')
[ "$said" = "ProductName=kt517
ProductVersion=$version
FileVersion=$version
FileDescription=Temperature reading from a web page to an EEML sensor feed
LegalCopyright=$copyright
CompanyName=example.org
FILEVERSION=$version.0" ] || fail "the program's version resource says: $said"
apps_entry() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt517' /v "$1" |
        tr -d '\r' | awk -v name="$1" '$1 == name { print $3 }'
}
[ "$(apps_entry Publisher)" = example.org ] || fail "Apps names the publisher '$(apps_entry Publisher)'"
[ "$(apps_entry DisplayVersion)" = "$version" ] ||
    fail "Apps names the version '$(apps_entry DisplayVersion)'"
size=$(($(apps_entry EstimatedSize)))
on_disk=$(du -sk "$installed" | cut -f1)
[ $((size * 10)) -ge $((on_disk * 9)) ] && [ $((size * 10)) -le $((on_disk * 11)) ] ||
    fail "Apps gives the size as $size KiB; the installation takes $on_disk KiB"

# The installed program finds all it needs beside it: started without the build's DLL path,
# and from drive C, where the folders Qt was built into (taken on the current drive) are not.
www="$WINEPREFIX/drive_c/wamp/www"
mkdir -p "$www"
rm -rf "$www/kt517.xml"
for line in $(seq 22); do
    if [ "$line" -eq 20 ]; then printf 'Temperature:72.5 F\r\n'; else printf 'line %d\r\n' "$line"; fi
done >"$www/index.htm"
once=0
(cd "$WINEPREFIX/drive_c" && env -u WINEPATH wine "$installed/kt517.exe" --once) >/dev/null 2>&1 ||
    once=$?
[ "$once" -eq 0 ] && grep -q '<value>22.5</value>' "$www/kt517.xml" ||
    fail "the installed program's --once failed ($once)"
# Without a window the program needs Qt Core and the run-time libraries alone: a copy of the
# installed program with only those beside it, and no GUI library anywhere on its way, still
# writes the document.
core_only="$WINEPREFIX/drive_c/kt517-core-only"
rm -rf "$core_only" "$www/kt517.xml"
mkdir -p "$core_only"
for file in kt517.exe Qt6Core.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$installed/$file" "$core_only/"
done
once=0
(cd "$WINEPREFIX/drive_c" && env -u WINEPATH wine "$core_only/kt517.exe" --once) >/dev/null 2>&1 ||
    once=$?
[ "$once" -eq 0 ] && grep -q '<value>22.5</value>' "$www/kt517.xml" ||
    fail "--once without the GUI libraries failed ($once)"
rm -rf "$core_only"

# A shortcut the installer made, read through the shell's own interface, names the installed
# program and starts it in its folder, the one a blank path field stands for. Opened as the
# shell opens it, where the build's DLL path is unknown, the window appears, and Alt+Q ends the
# program. `start` returns at once, so the program is known by its window.
shortcut_starts_program() {
    local shortcut=$1 what=$2 link target window
    link=$(wine "$shortcut_target" "$shortcut" | tr -d '\r') || fail "$what could not be read"
    target=${link%%$'\n'*}
    [ "$link" = $'C:\\Program Files\\kt517\\kt517.exe\nC:\\Program Files\\kt517' ] &&
        [ -f "$(winepath -u "$target" 2>/dev/null)" ] ||
        fail "$what starts $target in ${link#*$'\n'}"
    (cd "$WINEPREFIX/drive_c" && env -u WINEPATH -u WINEQT_QPA_PLATFORM wine start "$shortcut") \
        >/dev/null 2>&1 || fail "the shell could not open $what"
    window=$(one_window '^KT517- read data')
    started=$(xdotool getwindowpid "$window")
    xdotool key alt+q
    within_20s ended || fail "Alt+Q did not end the program $what started"
}
# Not our child: once it has ended, it may linger unreaped for a moment.
ended() {
    local state
    state=$(ps -o stat= -p "$started") || return 0
    [[ $state == Z* ]]
}
shortcut_starts_program 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\kt517\kt517.lnk' \
    "the Start menu entry"

# Start at sign-in is off unless asked for: no shortcut in any Startup folder.
startup_shortcuts() { find "$WINEPREFIX/drive_c" -ipath '*/startup/*.lnk' -iname 'kt517*'; }
[ -z "$(startup_shortcuts)" ] || fail "a plain install put $(startup_shortcuts) in place"

# The uninstaller copies itself away and returns at once; its copy finishes the work.
wine "$installed/Uninstall.exe" /S || true
for _ in $(seq 100); do
    [ -e "$installed" ] || [ -e "$menu" ] || break
    sleep 0.1
done
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -R "$installed")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start menu entry"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt517' >/dev/null 2>&1; then
    fail "the uninstaller left its registry key"
fi

# Asked for with /STARTUP, the shortcut goes into the installing user's own Startup folder
# alone, starts the program, and goes with the uninstaller.
own_profile=$(realpath "$(winepath -u "$(wine cmd.exe /c echo %APPDATA% | tr -d '\r')")")
wine "$installer" /S /STARTUP
own_startup=$(startup_shortcuts)
[[ $own_startup != *$'\n'* && $own_startup == "$own_profile"/*/[Ss]tart[Uu]p/kt517.lnk ]] ||
    fail "/STARTUP gave '$own_startup', not one shortcut in $own_profile"
shortcut_starts_program "$(winepath -w "$own_startup")" "the Startup folder's shortcut"
wine "$installed/Uninstall.exe" /S || true
for _ in $(seq 100); do
    [ -e "$installed" ] || [ -e "$own_startup" ] || break
    sleep 0.1
done
[ ! -e "$own_startup" ] || fail "the uninstaller left the Startup folder's shortcut"
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -R "$installed")"

# Installed through its pages, each taken as it stands with a click on the button that leads
# on (Next, I Agree, Install, Finish: one place on every page), the installer's finish page
# starts kt517 as it offers, through the running shell. That it then runs as the signed-in
# user, without the installer's administrator rights, Wine cannot show: it has no elevation, and
# the process that started the program has ended by the time it is looked for.
(cd "$WINEPREFIX/drive_c" && exec env -u WINEPATH -u WINEQT_QPA_PLATFORM wine "$installer") \
    >/dev/null 2>&1 &
setup=$!
for _ in $(seq 60); do
    if setup_window=$(visible_windows '^kt517 Setup'); then
        # The button's centre, 361 and 339 pixels from the window's corner at 96 pixels per inch.
        eval "$(xdotool getwindowgeometry --shell "$setup_window")"
        xdotool mousemove $((X + 361)) $((Y + 339)) click 1
    elif ! kill -0 "$setup" 2>/dev/null; then
        break
    fi
    sleep 1
done
wait "$setup" || fail "the installer through its pages failed ($?)"
window=$(one_window '^KT517- read data')
started=$(xdotool getwindowpid "$window")
xdotool key alt+q
within_20s ended || fail "Alt+Q did not end the program the finish page started"
wine "$installed/Uninstall.exe" /S || true
for _ in $(seq 100); do
    [ -e "$installed" ] || break
    sleep 0.1
done
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -R "$installed")"
echo PASS
