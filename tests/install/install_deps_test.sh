#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps against a package manager that is busy or fails, with stand-ins for
# dpkg-query and apt-get: it installs what is not in the installed state, waits while another
# program holds one of apt's locks, up to its bound, and stops at once on any other failure.
#
# Usage: install_deps_test.sh SOURCE_FOLDER
set -euo pipefail

script=$1/scripts/install-deps
. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"

# dpkg-query -W -f=FORMAT: every package installed, but those named in $work/states ("name
# state [wanted]" lines), in whichever of the status fields the format asks for.
# apt-get: its arguments logged; the answers in $work/answers taken one per call ("ok",
# "lists", "archives" for the locks, or "other"), then "ok" once they run out.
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
case ${answer:-ok} in
ok) exit 0 ;;
lists | archives)
    folder=/var/lib/apt/lists
    [ "$answer" = archives ] && folder=/var/cache/apt/archives
    echo "E: Could not get lock $folder/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory $folder/" >&2
    ;;
other) echo "E: Unable to locate package libgl-dev" >&2 ;;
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
    said=$(KT517_TEST_WORK=$work KT517_APT_LOCK_WAIT=$wait PATH="$work/bin:$PATH" \
        bash "$script" 2>&1) || status=$?
    calls=$(cat "$work/calls")
    took=$((SECONDS - started))
}

# Everything installed, one package held at its version: apt is not asked.
run "cmake installed hold\n" "" 600
[ "$status" -eq 0 ] && [ -z "$calls" ] || fail "with all installed: status $status, calls: $calls"

# Only the installed state counts.
run "cmake unpacked\nlibgl-dev config-files\nxvfb half-configured\n" "" 600
[ "$status" -eq 0 ] || fail "status $status with packages not fully installed: $said"
install=$(grep '^-o DPkg::Lock::Timeout=[0-9]* install ' <<<"$calls" || true)
for name in cmake libgl-dev xvfb; do
    grep -qw -- "$name" <<<"$install" || fail "$name, not in the installed state, was not installed"
done
grep -qw -- ninja-build <<<"$install" && fail "an installed package was installed again"

# Busy: the lists' lock twice at update, the archives' lock once at install, then through.
run "cmake unpacked\n" "lists\nlists\nok\narchives\nok\n" 600
[ "$status" -eq 0 ] || fail "status $status after the locks were let go: $said"
[ "$(grep -c ' update ' <<<"$calls")" -eq 3 ] || fail "update not tried three times: $calls"
[ "$(grep -c ' install ' <<<"$calls")" -eq 2 ] || fail "install not tried twice: $calls"
[ "$(grep -c 'waiting' <<<"$said")" -eq 1 ] || fail "the wait not told once: $said"
grep -q 'DPkg::Lock::Timeout=0 ' <<<"$calls" && fail "dpkg's lock not waited for: $calls"
grep -q 'Could not get lock' <<<"$said" && fail "a lock let go of in time was reported: $said"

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
