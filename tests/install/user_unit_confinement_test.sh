#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed user unit's confinement takes effect under a user's own service manager, and
# the service works within it. With the unit's settings (those of its [Service] section that
# are not its command and start), run through `systemd-run --user`:
#   - the probe's forbidden calls are refused where they go through without the settings, the
#     system-call filter's by failing the call, not by ending the process, and local sockets
#     still work;
#   - the service's own tests pass;
#   - the installed program's --service writes the document and ends with status 0 when the
#     manager stops it.
# Where no user manager runs and this is root, one is started for an unprivileged user beside
# the test (with_user_manager.sh), and what that user runs is copied where it may read it: the
# build may lie in a folder only its owner may enter. Elsewhere the test is skipped. Each
# setting that does not take effect fails the test; one whose forbidden call is refused here
# even without the settings, or that the probe does not try, cannot be checked, and once every
# other check has passed the test ends as skipped, naming it.
#
# Usage: user_unit_confinement_test.sh BUILD_FOLDER PROBE SERVICE_TEST
# (KT517_INSTALLED, where set, names the installed files, and BUILD_FOLDER is not used.)
set -euo pipefail

build=$1
probe=$(realpath "$2")
service_test=$(realpath "$3")
self=$(realpath "$0")
helpers=$(dirname "$self")

skip() {
    echo "SKIP: $*"
    exit 77
}

# A program built for another processor (arm64 under qemu-user) runs here only through an
# emulator that writes the code it runs, which MemoryDenyWriteExecute forbids.
machine_of() { od -An -j18 -N2 -tu2 "$1" | tr -d ' '; }
[ "$(machine_of "$probe")" = "$(machine_of "$BASH")" ] ||
    skip "the programs are built for another processor, and their emulator cannot run confined"

. "$helpers/test_helpers.sh"

if ! systemctl --user show-environment >/dev/null 2>&1; then
    [ -z "${KT517_OWN_USER_MANAGER-}" ] || skip "the user manager started for the test is not reachable"
    [ "$(id -u)" -eq 0 ] || skip "no user service manager runs here"
    # As nobody, from copies in the test's own folder, opened to every user: the installed
    # files, made here as root, the probe, the service's tests and this test with its helpers,
    # these where they stand in the sources, since they find each other by that.
    chmod 755 "$work"
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    copy=$work/sources/tests/install
    mkdir -p "$copy" "$work/sources/scripts"
    cp "$probe" "$service_test" "$self" "$helpers/test_helpers.sh" "$copy/"
    cp "$helpers/../../scripts/failure.sh" "$work/sources/scripts/"
    chmod -R a+rX "$work"
    for file in "$copy/${probe##*/}" "$copy/${service_test##*/}" "$copy/${self##*/}" \
        "$work/prefix/bin/kt517"; do
        setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$file" ||
            fail "$file, copied for an unprivileged user, is out of that user's reach"
    done
    [ "$failures" -eq 0 ] || exit 1
    status=0
    bash "$helpers/with_user_manager.sh" 65534 65534 env KT517_OWN_USER_MANAGER=1 \
        KT517_INSTALLED="$work/prefix" bash "$copy/${self##*/}" - "$copy/${probe##*/}" \
        "$copy/${service_test##*/}" || status=$?
    exit "$status"
fi

prefix=${KT517_INSTALLED-}
if [ -z "$prefix" ]; then
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
fi
unit=$prefix/share/systemd/user/kt517.service

# The unit's settings, each as a property for systemd-run.
properties=()
while IFS= read -r line; do
    properties+=(-p "$line")
done < <(sed -n '/^\[Service\]/,/^\[/p' "$unit" |
    grep -E '^[A-Za-z]+=' | grep -vE '^(Type|ExecStart|Restart|WorkingDirectory)=')
[ ${#properties[@]} -gt 0 ] || fail "the unit has no settings of confinement"
echo "settings: ${properties[*]}"

# A leak check stops the program's threads with ptrace, which the filter refuses: under the
# sanitizers the programs run here without it (it runs on them, unconfined, in their own tests).
run() {
    systemd-run --user --wait --pipe --quiet --collect --setenv=ASAN_OPTIONS=detect_leaks=0 "$@"
}

# Each forbidden call: through without the settings, refused with them. Local sockets stay. A
# call refused without the settings too shows nothing of its setting.
unchecked=()
run "$probe" >"$work/free"
run "${properties[@]}" "$probe" >"$work/confined"
paste -d '|' "$work/free" "$work/confined" | while IFS='|' read -r free confined; do
    setting=${free%% *}
    echo "$setting: without the settings ${free#* }; with them ${confined#* }"
done
while read -r setting outcome; do
    confined=$(awk -v s="$setting" '$1 == s { $1 = ""; print substr($0, 2) }' "$work/confined")
    case $setting in
    KeyringMode)
        [ "$confined" != "$outcome" ] || fail "KeyringMode: the service shares the session keyring"
        ;;
    "RestrictAddressFamilies(AF_UNIX)")
        [ "$confined" = allowed ] || fail "local sockets are refused: $confined"
        ;;
    *)
        if [ "$outcome" != allowed ]; then
            unchecked+=("$setting, whose call is refused here even without the settings")
        elif [ "$confined" = allowed ]; then
            fail "$setting does not take effect: its call went through"
        fi
        ;;
    esac
done <"$work/free"
# A call that the filter refuses fails with an error, rather than ending the process.
case $(awk '$1 == "SystemCallFilter" { $1 = ""; print substr($0, 2) }' "$work/confined") in
"refused: ended by"*) fail "SystemCallErrorNumber does not take effect: the filter ends the process" ;;
esac
# A setting of the unit that the probe tries no call of is not checked either.
for property in "${properties[@]}"; do
    name=${property%%=*}
    [ "$property" = -p ] || [ "$name" = SystemCallErrorNumber ] ||
        grep -qE "^$name[( ]" "$work/free" || unchecked+=("$name, which the probe does not try")
done

# The service's tests, confined, with the installed program.
run "${properties[@]}" --setenv=KT517_PROGRAM="$prefix/bin/kt517" "$service_test" \
    >"$work/service_test.log" 2>&1 ||
    fail "the service's tests fail with the unit's settings: $(tail -20 "$work/service_test.log")"

# The installed program as the unit runs it, stopped by the manager.
mkdir "$work/www"
for line in $(seq 22); do
    if [ "$line" -eq 20 ]; then echo 'Temperature:72.5 F'; else echo "line $line"; fi
done >"$work/www/index.htm"
name=kt517-confined-$$
systemd-run --user --wait --quiet --unit="$name" --setenv=ASAN_OPTIONS=detect_leaks=0 \
    "${properties[@]}" "$prefix/bin/kt517" --service --load-path "$work/www/" --save-path "$work/www/" \
    >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 100); do
    [ -f "$work/www/kt517.xml" ] && break
    sleep 0.1
done
grep -q '<value>22.5</value>' "$work/www/kt517.xml" 2>/dev/null ||
    fail "the confined service wrote no document"
systemctl --user stop "$name" 2>/dev/null || true
status=0
wait "$service" || status=$?
[ "$status" -eq 0 ] || fail "the confined service, stopped, ended with $status: $(cat "$work/service.log")"

[ "$failures" -eq 0 ] || exit 1
[ ${#unchecked[@]} -eq 0 ] ||
    skip "every other setting takes effect; not checked: $(printf '%s; ' "${unchecked[@]}" |
        sed 's/; $//')"
passed
