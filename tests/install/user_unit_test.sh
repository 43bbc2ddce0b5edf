#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, as `cmake --install --prefix` does, and checks what
# the service mode needs there: the user unit names the installed program, passes
# `systemd-analyze verify` (which also looks the manual page up) with nothing to say, and the
# manual page is in place.
#
# Usage: user_unit_test.sh BUILD_FOLDER
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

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
echo PASS
