#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the built program in a real X server with real key presses. The window asks for its
# frame's corner at 156,53 and an inside of 539 by 560 and shows its icon at each size it was
# drawn at; Alt+D writes the document, a run that cannot write shows the error dialog, Return
# closes it, Alt+Q quits, and SIGTERM (as a logout sends) ends it the same way; started with
# path options, Alt+D writes where they say. Then the window's layout test runs in the same
# server, where the faces are the X11 ones, unscaled and at QT_SCALE_FACTOR 1.25, 1.5 and 2.
#
# Usage: window_e2e.sh PROGRAM LAYOUT_TEST
# Exits 77 (a skip for CTest) when a tool the test needs is not installed.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/window_helpers.sh"

program=$(realpath "$1")
layout_test=$(realpath "$2")

for tool in Xvfb xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed (scripts/install-deps installs it)"
        # In CI a missing tool is a missing install step, which must not pass as a skip.
        [ -n "${CI:-}" ] && exit 1
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
program_pid=

cleanup() {
    stop "$program_pid"
    stop "$xvfb_pid"
    cd /
    rm -rf "$work"
}
trap cleanup EXIT

# Also called inside $(...), so it writes to stderr, where the message is not captured.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/failure.sh"
fail_ends "program output" "$work/program.log" "Xvfb output" "$work/xvfb.log"

# Without a window manager nothing hands the keyboard focus to a new window, and the
# toolkit ignores key events sent to a window directly; so the window takes the focus and
# the keys go through the server as if typed.
press() {
    local window=$1 keys=$2
    timeout 10 xdotool windowfocus --sync "$window" || fail "window $window did not take the focus"
    xdotool key "$keys"
}

# -displayfd lets the server take a free display number itself, so that copies of this test
# running side by side never meet; it writes the number once clients may connect. Without
# -noreset the server resets whenever its last client leaves, as each window search does
# while the program is still starting, and a program connecting during a reset fails.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_known() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
within_20s display_known || fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# The default paths are relative names here, so the folder the program starts in holds them.
cd "$work"
folder="C:/wamp/www"
mkdir -p "$folder"
for line in $(seq 22); do
    if [ "$line" -eq 20 ]; then
        printf '<p>Outside: 98.6 F</p>\n'
    else
        printf '<p>line %d</p>\n' "$line"
    fi
done >"$folder/index.htm"
printf '%s\r\n' \
    '<?xml version="1.0" encoding="UTF-8"?>' \
    '<eeml xmlns="http://www.eeml.org/xsd/005">' \
    '  <environment>' \
    '    <data id="0">' \
    '      <value>37.0</value>' \
    '    </data>' \
    '  </environment>' \
    '</eeml>' >"$work/expected.xml"
mkdir -m 700 "$work/runtime"

# A fixed locale keeps the decimal separator a point, whatever the machine's own locale.
# The session bus named is one that is not there: the program then keeps off the desktop's
# own bus, and libdbus does not try to start a bus of its own, an attempt that leaves a read
# buffer behind which the leak check of the sanitizer build would report at exit.
start_program() {
    env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
        "$program" "$@" >>"$work/program.log" 2>&1 &
    program_pid=$!
}

# Waits for the program to end and checks that it ended as Quit ends it.
expect_exit_code_zero() {
    local how=$1 status=0
    ended() { ! kill -0 "$program_pid" 2>/dev/null; }
    within_20s ended || fail "$how did not end the program"
    wait "$program_pid" || status=$?
    program_pid=
    [ "$status" -eq 0 ] || fail "$how ended the program with exit code $status, not 0"
}

start_program

main=$(one_window '^KT517- read data')
# The frame is the window manager's, and its size known only once it has framed the window:
# the window asks for the frame's corner at 156,53 and keeps the whole 539 by 560 inside.
hints=$(xprop -id "$main" WM_NORMAL_HINTS)
for hint in 'location: 156, 53' 'size: 539 by 560' 'window gravity: NorthWest'; do
    grep -q "$hint" <<<"$hints" || fail "the window does not ask for $hint:
$hints"
done
# The icon the window shows in the task bar and its frame, at every size it was drawn at.
icons=$(xprop -len 1000000 -id "$main" _NET_WM_ICON)
for size in 16 24 32 48 64 128 256; do
    grep -q "Icon ($size x $size)" <<<"$icons" || fail "the window has no $size px icon"
done
press "$main" alt+d
document="$folder/kt517.xml"
written() { [ -f "$document" ]; }
within_20s written || fail "Alt+D wrote no $document"
cmp -s "$work/expected.xml" "$document" || fail "the document differs from the expected bytes:
$(od -c "$document")"
no_window '^kt517$' || fail "a run that wrote the document showed an error dialog"

# A folder in the document's place cannot be replaced by a file, whoever runs the test.
rm "$document"
mkdir "$document"
press "$main" alt+d
dialog=$(one_window '^kt517$')
caption=$(xdotool getwindowname "$dialog")
[ "$caption" = kt517 ] || fail "the error dialog's caption is '$caption', not 'kt517'"

# It belongs to the main window, as a dialog modal to that window does.
owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*$') ||
    fail "the error dialog names no window it belongs to"
[ "$((owner))" -eq "$main" ] || fail "the error dialog belongs to window $owner, not $main"

press "$dialog" Return
within_20s no_window '^kt517$' || fail "Return did not close the error dialog"

press "$main" alt+q
expect_exit_code_zero Alt+Q

start_program
one_window '^KT517- read data' >/dev/null
kill -TERM "$program_pid"
expect_exit_code_zero SIGTERM

# Path options preset the fields, so Alt+D reads and writes the files they name.
mkdir "$work/www"
cp "$folder/index.htm" "$work/www/page.htm"
start_program --load-path "$work/www/" --load-file page.htm --save-path "$work/www/" \
    --save-file feed.xml
main=$(one_window '^KT517- read data')
# The frame is the window manager's, and its size known only once it has framed the window:
# the window asks for the frame's corner at 156,53 and keeps the whole 539 by 560 inside.
hints=$(xprop -id "$main" WM_NORMAL_HINTS)
for hint in 'location: 156, 53' 'size: 539 by 560' 'window gravity: NorthWest'; do
    grep -q "$hint" <<<"$hints" || fail "the window does not ask for $hint:
$hints"
done
press "$main" alt+d
feed_written() { [ -f "$work/www/feed.xml" ]; }
within_20s feed_written || fail "Alt+D with path options wrote no $work/www/feed.xml"
cmp -s "$work/expected.xml" "$work/www/feed.xml" || fail "the document from the path options \
differs from the expected bytes:
$(od -c "$work/www/feed.xml")"
press "$main" alt+q
expect_exit_code_zero "Alt+Q after a start with path options"

# Also scaled as a user scales it, by 125, 150 and 200 %.
for factor in 1 1.25 1.5 2; do
    env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" QT_SCALE_FACTOR="$factor" \
        "$layout_test" >"$work/layout.log" 2>&1 || {
        cat "$work/layout.log" >&2
        fail "the window's texts do not fit under X11 at a scale factor of $factor"
    }
    grep "face:" "$work/layout.log" | sed 1q
done
echo "PASS"
