#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, as `cmake --install --prefix` does, and checks what
# the service mode needs there: the user unit names the installed program, passes
# `systemd-analyze verify` (which also looks the manual page up) with nothing to say and keeps
# its exposure level, and the manual page is in place.
#
# Usage: user_unit_test.sh BUILD_FOLDER
set -euo pipefail

build=$1
. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
unit=$prefix/share/systemd/user/kt517.service
[ -f "$unit" ] || fail "no user unit at share/systemd/user/kt517.service"
grep -qxF "ExecStart=$prefix/bin/kt517 --service" "$unit" ||
    fail "the unit does not start the installed program: $(grep ExecStart= "$unit")"
grep -qx 'WantedBy=default.target' "$unit" || fail "the unit has no [Install] target"
manual=$prefix/share/man/man1/kt517.1.gz
[ -f "$manual" ] || fail "no manual page at share/man/man1/kt517.1.gz"
zcat "$manual" | grep -q '^\.SH "\?EXIT STATUS' || fail "the manual page has no EXIT STATUS"

# A user manager of its own, as verify needs one, without touching the machine's.
mkdir -m 700 "$prefix/runtime"
said=$(XDG_RUNTIME_DIR="$prefix/runtime" MANPATH="$prefix/share/man" \
    systemd-analyze verify --user "$unit" 2>&1) || fail "systemd-analyze verify: $said"
[ -z "$said" ] || fail "systemd-analyze verify has something to say: $said"

# The unit's exposure as systemd rates it. It rates a user unit as a service of root's, with
# every capability its bounding set allows, which a user unit can neither narrow nor have:
# 6.0 is what settings that take effect there without a user namespace come to.
exposure=$(XDG_RUNTIME_DIR="$prefix/runtime" systemd-analyze security --offline=yes --user \
    "$unit" 2>&1 | sed -n 's/^→ Overall exposure level for kt517.service: \([0-9.]*\).*/\1/p')
echo "exposure: ${exposure:-none}"
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
awk -v level="$exposure" 'BEGIN { exit !(level <= 6.0) }' ||
    fail "the unit's exposure is $exposure, above 6.0: a setting of its confinement went"
passed
