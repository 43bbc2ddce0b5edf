#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the built program's window through the accessibility bus, as a screen reader does
# (accessibility_e2e.py), in a session bus of its own. Exits 77 (a skip for CTest) when a tool
# the test needs is not installed or the session bus cannot start.
#
# Usage: accessibility_e2e.sh PROGRAM
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")

skip() {
    echo "$*"
    # In CI a missing tool is a missing install step, which must not pass as a skip.
    [ -n "${CI:-}" ] && exit 1
    exit 77
}

for tool in Xvfb xdotool dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
done
# The bindings are Debian's, for Debian's own Python, whatever python3 comes first.
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    skip "python3-pyatspi is not installed (scripts/install-deps installs it)"
if ! said=$(dbus-run-session -- true 2>&1); then
    echo "the session bus cannot start: $said"
    exit 77
fi
# The program keeps to this session's buses, not to a desktop's.
exec dbus-run-session -- /usr/bin/python3 "$here/accessibility_e2e.py" "$1"
