#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps against a package manager that is busy or fails, with stand-ins for
# dpkg-query and apt-get: it installs what is not in the installed state, waits while another
# program holds one of apt's locks, up to its bound, saying once for each lock who holds it,
# and stops at once on any other failure. It is run in German, as a user's terminal may be.
#
# Usage: install_deps_test.sh SOURCE_FOLDER
set -euo pipefail

script=$1/scripts/install-deps
. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"

# dpkg-query -W -f=FORMAT: every package installed, but those named in $work/states ("name
# state [wanted]" lines), in whichever of the status fields the format asks for.
# apt-get: its arguments logged; the answers in $work/answers taken one per call ("ok",
# "lists", "archives", "frontend" or "dpkg" for a lock held by another program, or "other"),
# then "ok" once they run out. As apt does, it waits by itself, without a word under -qq, for
# dpkg's locks as long as DPkg::Lock::Timeout says (here they are let go within a second), and
# speaks the language gettext would choose: the locale's, or LANGUAGE's unless the locale is C.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STAND_IN'
#!/usr/bin/env bash
read -r state want < <(awk -v name="${!#}" '$1 == name { print $2, $3 }' "$KT517_TEST_WORK/states")
state=${state:-installed} want=${want:-install}
for argument in "$@"; do
    [[ $argument == -f=* ]] && format=${argument#-f=}
done
format=${format//'${Status}'/"$want ok $state"}
format=${format//'${db:Status-Status}'/$state}
format=${format//'${db:Status-Want}'/$want}
printf '%b' "$format"
STAND_IN
cat >"$work/bin/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
echo "$*" >>"$KT517_TEST_WORK/calls"
answer=$(head -n 1 "$KT517_TEST_WORK/answers")
sed -i 1d "$KT517_TEST_WORK/answers"
timeout=0
for argument in "$@"; do
    [[ $argument == DPkg::Lock::Timeout=* ]] && timeout=${argument#*=}
done
locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}}
german=false
case $locale in
C | POSIX) ;;
*) [[ ${LANGUAGE:-$locale} == de* ]] && german=true ;;
esac
declare -A in_german=(
    ["Could not get lock %s. It is held by process %s"]="Sperre %s konnte nicht erlangt werden. Sie wird von Prozess %s gehalten."
    ["Could not get lock %s - open (11: Resource temporarily unavailable)"]="Sperre %s konnte nicht erlangt werden. - open (11: Die Ressource ist zur Zeit nicht verfügbar)"
    ["Unable to lock directory %s"]="Das Verzeichnis %s kann nicht gesperrt werden."
    ["Unable to acquire the dpkg frontend lock (%s), is another process using it?"]="Erlangen der Sperre für die Dpkg-Oberfläche (%s) nicht möglich; wird sie von einem anderen Prozess verwendet?"
    ["Unable to lock the administration directory (%s), is another process using it?"]="Sperren des Administrationsverzeichnisses (%s) nicht möglich; wird es von einem anderen Prozess verwendet?"
    ["Unable to locate package %s"]="Paket %s kann nicht gefunden werden."
)
error() {
    local format=$1
    shift
    $german && format=${in_german[$format]}
    printf "E: $format\n" "$@" >&2
}
held() {
    if [ -n "$2" ]; then
        error "Could not get lock %s. It is held by process %s" "$1" "$2"
    else
        error "Could not get lock %s - open (11: Resource temporarily unavailable)" "$1"
    fi
}
case ${answer:-ok} in
ok) exit 0 ;;
lists | archives)
    folder=/var/lib/apt/lists holder="4242 (apt-get)"
    [ "$answer" = archives ] && folder=/var/cache/apt/archives holder=6161
    held "$folder/lock" "$holder"
    error "Unable to lock directory %s" "$folder/"
    ;;
frontend | dpkg)
    if [ "$timeout" -gt 0 ]; then
        sleep 1
        exit 0
    fi
    if [ "$answer" = frontend ]; then
        held /var/lib/dpkg/lock-frontend "5151 (unattended-upgr)"
        error "Unable to acquire the dpkg frontend lock (%s), is another process using it?" \
            /var/lib/dpkg/lock-frontend
    else
        held /var/lib/dpkg/lock ""
        error "Unable to lock the administration directory (%s), is another process using it?" \
            /var/lib/dpkg/
    fi
    ;;
other) error "Unable to locate package %s" libgl-dev ;;
esac
exit 100
STAND_IN
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*

# Runs install-deps with the states and answers given; sets status, calls, said and took.
run() {
    local states=$1 answers=$2 wait=$3 started=$SECONDS
    printf '%b' "$states" >"$work/states"
    printf '%b' "$answers" >"$work/answers"
    : >"$work/calls"
    status=0
    said=$(env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 LANGUAGE=de:en KT517_TEST_WORK="$work" \
        KT517_APT_LOCK_WAIT="$wait" PATH="$work/bin:$PATH" bash "$script" 2>&1) || status=$?
    calls=$(cat "$work/calls")
    took=$((SECONDS - started))
}

# Everything installed, one package held at its version: apt is not asked.
run "cmake installed hold\n" "" 600
[ "$status" -eq 0 ] && [ -z "$calls" ] || fail "with all installed: status $status, calls: $calls"

# Only the installed state counts, not a state whose name has "installed" in it.
run "cmake unpacked\nlibgl-dev config-files\nxvfb half-configured\nclang half-installed\nlintian not-installed\n" "" 600
[ "$status" -eq 0 ] || fail "status $status with packages not fully installed: $said"
install=$(grep '^-o DPkg::Lock::Timeout=[0-9]* install ' <<<"$calls" || true)
for name in cmake libgl-dev xvfb clang lintian; do
    grep -qw -- "$name" <<<"$install" || fail "$name, not in the installed state, was not installed"
done
grep -qw -- ninja-build <<<"$install" && fail "an installed package was installed again"

# Busy: the lists' lock twice at update; at install dpkg's frontend lock twice, its own lock once
# (its holder not known), the archives' lock once, then through. Each lock is told once, with
# who holds it, and none of apt's messages is shown.
run "cmake unpacked\n" "lists\nlists\nok\nfrontend\nfrontend\ndpkg\narchives\nok\n" 600
[ "$status" -eq 0 ] || fail "status $status after the locks were let go: $said"
[ "$(grep -c ' update ' <<<"$calls")" -eq 3 ] || fail "update not tried three times: $calls"
[ "$(grep -c ' install ' <<<"$calls")" -eq 5 ] || fail "install not tried five times: $calls"
told=$(grep '^install-deps: .*wait' <<<"$said" || true)
for lock_and_holder in "/var/lib/apt/lists/lock process 4242 (apt-get)" \
    "/var/lib/dpkg/lock-frontend process 5151 (unattended-upgr)" \
    "/var/lib/dpkg/lock another program" "/var/cache/apt/archives/lock process 6161"; do
    read -r lock holder <<<"$lock_and_holder"
    [ "$(grep -F -- " $holder " <<<"$told" | grep -c -- " $lock\$")" -eq 1 ] ||
        fail "the wait for $lock, held by $holder, not told once: $said"
done
[ "$(wc -l <<<"$told")" -eq 4 ] || fail "not four waits told: $said"
grep -q '^E: ' <<<"$said" && fail "a lock let go of in time was reported: $said"

# Busy for good: given up at the bound, with apt's own message.
run "cmake unpacked\n" "$(printf 'lists\\n%.0s' $(seq 100))" 2
[ "$status" -eq 100 ] || fail "status $status when the lock is never let go"
grep -q 'Could not get lock /var/lib/apt/lists/lock' <<<"$said" || fail "no lock message: $said"
[ "$took" -le 10 ] || fail "gave up only after $took s with a bound of 2 s"

# Any other failure: no second try.
run "cmake unpacked\n" "ok\nother\n" 600
[ "$status" -eq 100 ] && [ "$(wc -l <<<"$calls")" -eq 2 ] ||
    fail "another failure: status $status, calls: $calls"
grep -q 'Unable to locate package' <<<"$said" || fail "the failure not shown: $said"

passed
