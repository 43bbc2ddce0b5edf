#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The service from startup and the installer with kt517 running, under Wine. Installed
# silently with /SERVICE and the two folders, the service "kt517" is registered to start
# automatically as LocalService with those folders, runs, and writes the document; a failing run
# goes once to the event log, which Wine 8 shows only on its err:eventlog channel; in the next
# session the service starts by itself and replaces the document; `net stop` ends it with exit
# code 0 and leaves no temporary file. Installing over the installation and uninstalling it
# end every running copy first, the service, a window and a console's --service (each with
# exit code 0), and leave nothing behind; a copy that does not end (here one the test has
# frozen) makes the uninstaller refuse, say so and leave everything in place. The Wine prefix
# and the X server are the ones scripts/windows set up; the test starts a Wine session of its
# own, whose services write to a log it reads, and ends every process it started.
#
# Usage: windows_service_test.sh INSTALLER
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/test_helpers.sh"
. "$here/../e2e/process_helpers.sh"

installer=$1
: "${WINEPREFIX:?run through scripts/windows}" "${DISPLAY:?run through scripts/windows}"
installed="$WINEPREFIX/drive_c/Program Files/kt517"
program='C:\Program Files\kt517\kt517.exe'
feed="$WINEPREFIX/drive_c/kt517-feed"
document="$feed/out/kt517.xml"
copies=()
frozen=

cleanup() {
    [ -z "$frozen" ] || kill -CONT "$frozen" 2>/dev/null || true
    for pid in "${copies[@]}"; do stop "$pid"; done
    rm -rf "$work"
}
trap cleanup EXIT

# Wine's services write where the session's first program writes; its err channel carries what
# a service reports to the event log.
new_session() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p </dev/null >/dev/null 2>&1
    WINEDEBUG=err+eventlog wine cmd.exe /c exit >/dev/null 2>>"$work/services.log"
}
service() { wine sc query kt517 2>&1 | tr -d '\r'; }
no_service() { ! wine reg query 'HKLM\System\CurrentControlSet\Services\kt517' >/dev/null 2>&1; }
state_is() { service | grep -q "STATE *: *$1 "; }
within() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
value_is() { grep -q "<value>$1</value>" "$document" 2>/dev/null; }
page() {
    for line in $(seq 22); do
        if [ "$line" -eq 20 ]; then printf 'Temperature:%s F\r\n' "$1"; else printf 'line %d\r\n' "$line"; fi
    done >"$feed/index.htm"
}
# Starts a copy of the installed program as a user would, and notes it to be waited for.
start_copy() {
    (cd "$WINEPREFIX/drive_c" && exec env -u WINEPATH wine "$program" "$@") >/dev/null 2>&1 &
    copies+=($!)
}
# Whether every copy the test started has ended with exit code 0.
ended() {
    local state
    state=$(ps -o stat= -p "$1") || return 0
    [[ $state == Z* ]]
}
copies_ended_cleanly() {
    local pid status ok=0
    for pid in "${copies[@]}"; do
        within 300 ended "$pid" || { ok=1; continue; }
        status=0
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] || { echo "a copy ended with $status" >&2; ok=1; }
    done
    copies=()
    return "$ok"
}
# The copies of the program running in this test's prefix (other prefixes may run theirs).
running_copies() {
    local pid
    for pid in $(pgrep -f 'kt517\.exe' || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            echo "$pid"
    done
}
three_running() { [ "$(running_copies | wc -l)" -ge 3 ]; }

rm -rf "$feed"
mkdir -p "$feed/out"
page 72.5
new_session

# -- Installed as a service ------------------------------------------------------------------
wine "$installer" /S /SERVICE '/LOADPATH=C:\kt517-feed\' '/SAVEPATH=C:\kt517-feed\out\' ||
    fail "the installer with /SERVICE failed ($?)"
within 300 state_is 4 || fail "the service is not running: $(service)"
config=$(wine reg query 'HKLM\System\CurrentControlSet\Services\kt517' | tr -d '\r')
grep -q 'Start *REG_DWORD *0x2$' <<<"$config" || fail "the service does not start automatically: $config"
grep -qF 'ObjectName    REG_SZ    NT AUTHORITY\LocalService' <<<"$config" ||
    fail "the service does not run as LocalService: $config"
grep -qF '"C:\Program Files\kt517\kt517.exe" --service --load-path "C:\kt517-feed\\" --save-path "C:\kt517-feed\out\\"' \
    <<<"$config" || fail "the service runs another command: $config"
within 300 value_is 22.5 || fail "the service wrote no document"

# A run that fails goes to the event log once, as an error.
wine net stop kt517 >/dev/null 2>&1 || fail "net stop failed"
rm "$feed/index.htm"
wine net start kt517 >/dev/null 2>&1 || fail "net start failed"
within 300 grep -q 'err:eventlog.*kt517-feed' "$work/services.log" ||
    fail "no failure in the event log: $(cat "$work/services.log")"
sleep 2
reports=$(grep 'err:eventlog:ReportEventW' "$work/services.log" || true)
[ "$(wc -l <<<"$reports")" -eq 1 ] && grep -qF 'Could not find a file called' <<<"$reports" &&
    grep -qF 'C:\\kt517-feed\\index.htm' <<<"$reports" ||
    fail "the missing page was not reported once, by its name: $reports"

# Stopped, it ends with exit code 0 and leaves nothing beside the document.
page 98.6
wine net stop kt517 >/dev/null 2>&1 || fail "net stop failed"
state_is 1 || fail "net stop left the service $(service)"
service | grep -q 'WIN32_EXIT_CODE *: *0 ' || fail "the service ended with $(service)"
[ "$(ls -A "$feed/out")" = kt517.xml ] || fail "the stop left $(ls -A "$feed/out")"

# In the next session it starts by itself, and its first run replaces the document.
before=$(stat -c %i "$document")
new_session
within 300 state_is 4 || fail "the service did not start with the session: $(service)"
within 300 value_is 37.0 || fail "the service's first run of the session wrote no new document"
[ "$(stat -c %i "$document")" != "$before" ] || fail "the document was written in place"

# -- The installer and the uninstaller with kt517 running --------------------------------------
start_copy
start_copy --service --load-path 'C:\kt517-feed\' --save-path 'C:\kt517-feed\out\'
within 300 three_running || fail "the copies did not start: $(running_copies)"
sleep 2
wine "$installer" /S || fail "installing over the running program failed ($?)"
copies_ended_cleanly || fail "installing over the program did not end every copy cleanly"
[ -z "$(running_copies)" ] || fail "installing over the program left $(running_copies) running"
no_service || fail "installing without /SERVICE left the service: $(service)"

# Installed again, into a folder of its own, which names the request the program listens to.
installed="$WINEPREFIX/drive_c/kt517-app"
program='C:\kt517-app\kt517.exe'
wine "$installer" /S /SERVICE '/LOADPATH=C:\kt517-feed\' '/SAVEPATH=C:\kt517-feed\out\' \
    '/D=C:\kt517-app' || fail "the installer with /SERVICE into C:\kt517-app failed ($?)"
within 300 state_is 4 || fail "the service is not running: $(service)"
start_copy
start_copy --service --load-path 'C:\kt517-feed\' --save-path 'C:\kt517-feed\out\'
within 300 three_running || fail "the copies did not start: $(running_copies)"
sleep 2
# A copy that does not answer keeps the installation as it is, and the uninstaller says so.
frozen=${copies[0]}
kill -STOP "$frozen"
# Run in place, the uninstaller is waited for and gives its exit code.
refused=0
wine "$installed/Uninstall.exe" /S '_?=C:\kt517-app' || refused=$?
[ "$refused" -ne 0 ] || fail "the uninstaller reported success while a copy still ran"
[ -f "$installed/kt517.exe" ] || fail "the uninstaller removed the program while a copy still ran"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt517' >/dev/null 2>&1 ||
    fail "the uninstaller removed its registry key while a copy still ran"
within 300 state_is 4 || fail "the refused uninstall left the service $(service)"
kill -CONT "$frozen"
frozen=
# Thawed, the copy ends when asked again; the uninstaller then removes everything.
wine "$installed/Uninstall.exe" /S || true
for _ in $(seq 600); do
    [ -e "$installed" ] || break
    sleep 0.1
done
copies_ended_cleanly || fail "uninstalling did not end every copy cleanly"
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -R "$installed")"
no_service || fail "the uninstaller left the service: $(service)"
if wine reg query 'HKLM\System\CurrentControlSet\Services\EventLog\Application\kt517' >/dev/null 2>&1; then
    fail "the uninstaller left the event log's source"
fi
passed
