#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the Windows program under Wine in a real X server with real key presses: Alt+D
# writes the document byte for byte, a run that cannot write shows one error dialog, Return
# closes it, Alt+Q quits with exit code 0; once the regional settings say the decimal symbol
# is a comma, as a German one does, and the system says they changed, the next document
# carries a comma. The system keeps the window, frame included, at 156,53 and 539 by 560.
# Then the layout test runs in the same X server, with the window system's own fonts; and at
# 120, 144 and 192 pixels per inch the frame keeps its place and size while the layout test
# holds the controls to the scaled layout; with the system's colours white on black, each
# control shows the focus. The Wine prefix and the X server are the ones scripts/windows set
# up (WINEPREFIX, DISPLAY).
#
# Usage: windows_e2e.sh PROGRAM EMULATOR SETTINGS_CHANGED LAYOUT_TEST WINDOW_RECT
#                       ACCESSIBILITY_TEST
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/window_helpers.sh"

program=$1
emulator=$2
settings_changed=$3
layout_test=$4
window_rect=$5
accessibility_test=$6
: "${WINEPREFIX:?run through scripts/windows}" "${DISPLAY:?run through scripts/windows}"

work=$(mktemp -d)
program_pid=

cleanup() {
    stop "$program_pid"
    [ -z "${international:-}" ] || set_decimal .
    [ "${pixels_set:-96}" = 96 ] || set_pixels_per_inch 96
    [ -z "${high_contrast:-}" ] || restore_colours
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/failure.sh"
fail_ends "program output" "$work/program.log"

# Without a window manager Wine gives the keyboard focus to the window it shows last, and
# the keys go through the server as if typed.
press() {
    xdotool key "$1"
}

# The defaults name C:/wamp/www/, which is the prefix's own drive C.
folder="$WINEPREFIX/drive_c/wamp/www"
rm -rf "$folder"
mkdir -p "$folder"
for line in $(seq 22); do
    if [ "$line" -eq 20 ]; then
        printf '<p>Outside: 98.6 F</p>\n'
    else
        printf '<p>line %d</p>\n' "$line"
    fi
done >"$folder/index.htm"
expected_document() {
    printf '%s\r\n' \
        '<?xml version="1.0" encoding="UTF-8"?>' \
        '<eeml xmlns="http://www.eeml.org/xsd/005">' \
        '  <environment>' \
        '    <data id="0">' \
        "      <value>$1</value>" \
        '    </data>' \
        '  </environment>' \
        '</eeml>'
}
document="$folder/kt517.xml"
written() { [ -f "$document" ]; }
ended() { ! kill -0 "$program_pid" 2>/dev/null; }

international='HKCU\Control Panel\International'
set_decimal() {
    "$emulator" reg add "$international" /v sDecimal /t REG_SZ /d "$1" /f >/dev/null 2>&1 ||
        fail "could not set the decimal symbol to '$1'"
}

# A value of the registry as the system has it, empty where it has none.
registry_value() {
    "$emulator" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n -E "s/^ +$2 +REG_[A-Z_]+ +//p"
}

set_value() {
    "$emulator" reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1 ||
        fail "could not set $1\\$2 to '$3'"
}

# Puts back the colours and the visual style as they were; a value that was not there goes.
restore_colours() {
    local saved
    for saved in "${saved_colours[@]}"; do
        if [ -n "${saved#*=}" ]; then
            set_value "$colours" "${saved%%=*}" "${saved#*=}"
        else
            "$emulator" reg delete "$colours" /v "${saved%%=*}" /f >/dev/null 2>&1 || true
        fi
    done
    if [ -n "$saved_theme" ]; then
        set_value "$theme" ThemeActive "$saved_theme"
    else
        "$emulator" reg delete "$theme" /v ThemeActive /f >/dev/null 2>&1 || true
    fi
    high_contrast=
}

desktop='HKCU\Control Panel\Desktop'
set_pixels_per_inch() {
    "$emulator" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
        fail "could not set the screen's pixels per inch to $1"
    pixels_set=$1
}

start() {
    # The window tests run offscreen; this one shows the real window.
    env -u WINEQT_QPA_PLATFORM "$emulator" "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
}

quit() {
    press alt+q
    within_20s ended || fail "Alt+Q did not end the program"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=
    [ "$status" -eq 0 ] || fail "the program ended with exit code $status, not 0"
}

set_decimal .
start
one_window '^KT517- read data' >/dev/null
title='KT517- read data, create new file. example.org 9jan11e'
rect=$("$emulator" "$window_rect" "$title" | tr -d '\r') || fail "the system knows no window \"$title\""
[ "$rect" = "156 53 539 560" ] ||
    fail "the system keeps the window at $rect (left top width height), not at 156 53 539 560"
press alt+d
within_20s written || fail "Alt+D wrote no $document"
expected_document 37.0 >"$work/expected.xml"
cmp -s "$work/expected.xml" "$document" || fail "the document differs from the expected bytes:
$(od -c "$document")"
no_window '^kt517$' || fail "a run that wrote the document showed an error dialog"

# The user makes the decimal symbol a comma; the system says the settings changed.
set_decimal ,
"$emulator" "$settings_changed" || fail "the settings change could not be told"
rm "$document"
press alt+d
within_20s written || fail "Alt+D wrote no $document after the settings changed"
expected_document 37,0 >"$work/expected.xml"
cmp -s "$work/expected.xml" "$document" || fail "the document after the change differs:
$(od -c "$document")"

# A folder in the document's place cannot be replaced by a file.
rm "$document"
mkdir "$document"
press alt+d
dialog=$(one_window '^kt517$')
press Return
within_20s no_window '^kt517$' || fail "Return did not close the error dialog $dialog"
quit
rmdir "$document"

env -u WINEQT_QPA_PLATFORM "$emulator" "$layout_test" >"$work/layout.log" 2>&1 ||
    fail "the layout test failed with the window system's fonts:
$(cat "$work/layout.log")"

# At 125, 150 and 200 % (the system's pixels per inch, which a program reads when it starts)
# the frame keeps its place and outer size, and the layout test holds the controls to the
# scaled layout.
for pixels in 120 144 192; do
    set_pixels_per_inch "$pixels"
    start
    one_window '^KT517- read data' >/dev/null
    rect=$("$emulator" "$window_rect" "$title" | tr -d '\r') ||
        fail "the system knows no window \"$title\" at $pixels pixels per inch"
    [ "$rect" = "156 53 539 560" ] || fail "at $pixels pixels per inch the system keeps the \
window at $rect (left top width height), not at 156 53 539 560"
    quit
    env -u WINEQT_QPA_PLATFORM KT517_PIXELS_PER_INCH="$pixels" "$emulator" "$layout_test" \
        >"$work/layout.log" 2>&1 || fail "the layout test failed at $pixels pixels per inch:
$(cat "$work/layout.log")"
    grep -o '[0-9]* pixels per inch:.*' "$work/layout.log" | tr -d '\r'
done
set_pixels_per_inch 96

# White text on black, as the system's colours, with the visual style off as a high-contrast
# scheme turns it off: every control still shows where the focus is.
colours='HKCU\Control Panel\Colors'
theme='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
saved_colours=()
for colour in Window WindowText ButtonFace ButtonText; do
    saved_colours+=("$colour=$(registry_value "$colours" "$colour")")
done
saved_theme=$(registry_value "$theme" ThemeActive)
high_contrast=on
set_value "$colours" Window "0 0 0"
set_value "$colours" WindowText "255 255 255"
set_value "$colours" ButtonFace "0 0 0"
set_value "$colours" ButtonText "255 255 255"
set_value "$theme" ThemeActive 0
env -u WINEQT_QPA_PLATFORM KT517_SYSTEM_HIGH_CONTRAST=1 "$emulator" "$accessibility_test" \
    focusIsVisible >"$work/contrast.log" 2>&1 ||
    fail "with the system's colours white on black, the focus does not show:
$(cat "$work/contrast.log")"
restore_colours
echo "PASS"
