#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and checks the system unit put down there: it runs
# the installed program as its own user, installed for the multi-user target, with that user's
# description beside it; systemd-analyze verify has nothing to say on it and knows every key
# (a key it does not know it only warns about, and ignores); and its exposure, as systemd rates
# it offline, is at most 1.0. The unit at work is tested in a container (scripts/package).
#
# Usage: system_unit_test.sh BUILD_FOLDER
set -euo pipefail

build=$1
. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
unit=$prefix/lib/systemd/system/kt517.service
[ -f "$unit" ] || fail "no system unit at lib/systemd/system/kt517.service"
grep -qxF "ExecStart=$prefix/bin/kt517 --service" "$unit" ||
    fail "the unit does not start the installed program: $(grep ExecStart= "$unit")"
grep -qx 'User=kt517' "$unit" || fail "the unit does not run as kt517"
grep -qx 'WantedBy=multi-user.target' "$unit" || fail "the unit has no [Install] target"
grep -qx 'u kt517 - .*' "$prefix/lib/sysusers.d/kt517.conf" ||
    fail "lib/sysusers.d/kt517.conf does not describe the user kt517"

# Verify looks the manual page up, and says what it makes of every line.
said=$(MANPATH="$prefix/share/man" systemd-analyze verify "$unit" 2>&1) ||
    fail "systemd-analyze verify: $said"
[ -z "$said" ] || fail "systemd-analyze verify has something to say: $said"

said=$(systemd-analyze security --offline=true "$unit" 2>&1) || fail "systemd-analyze security: $said"
! grep -i 'unknown' <<<"$said" || fail "systemd-analyze does not know a key of the unit"
exposure=$(sed -n 's/^→ Overall exposure level for kt517.service: \([0-9.]*\).*/\1/p' <<<"$said")
echo "exposure: ${exposure:-none}"
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level: $said"
awk -v level="${exposure:-99}" 'BEGIN { exit !(level <= 1.0) }' ||
    fail "the unit's exposure is $exposure, above 1.0"
passed
