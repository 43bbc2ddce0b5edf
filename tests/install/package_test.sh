#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/package on a copy of the sources, built under a umask that lets no one else in: every
# folder of the package is everyone's to enter and every file everyone's to read all the same;
# a second build altered before it is packed fails the reproducibility check, and nothing else
# fails; and `--check` names each folder and file of a package that has another mode.
#
# Usage: package_test.sh SOURCE_FOLDER
set -euo pipefail

source=$1
. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"

copy=$work/source
mkdir "$copy"
tar -C "$source" --exclude='./build*' --exclude=./demo --exclude=./out --exclude=./.git -cf - . |
    tar -C "$copy" -xf -

# Built under umask 077, the copyright file of the second build given one line more.
status=0
said=$(cd "$copy" && umask 077 &&
    KT517_PACKAGE_ALTER_SECOND='echo "Not in the first build." >>copyright' \
        bash scripts/package 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "scripts/package with an altered second build ended with status $status"
failed=$(grep '^FAIL: ' <<<"$said" || true)
[ "$failed" = "FAIL: a second build of the package differs from the first" ] ||
    fail "with an altered second build, the failed checks are: ${failed:-none}
$said"
grep -qx '> Not in the first build.' <<<"$said" || fail "the difference is not shown: $said"

debs=("$copy"/build/package/*.deb)
deb=${debs[0]}
if [ ! -f "$deb" ]; then
    fail "no package built: $said"
else
    while read -r mode _owner _size _date _time path _rest; do
        case $path in
        ./usr/bin/kt517) wanted=-rwxr-xr-x ;;
        */) wanted=drwxr-xr-x ;;
        *) wanted=-rw-r--r-- ;;
        esac
        [ "$mode" = "$wanted" ] || fail "built under umask 077, $path has mode $mode"
    done < <(dpkg-deb -c "$deb")

    # The same package with other modes: each is named, with the mode it has and the one due.
    architecture=$(dpkg-deb -f "$deb" Architecture)
    module=usr/lib/$(dpkg-architecture -a "$architecture" -qDEB_HOST_MULTIARCH)/kt517/kt517window.so
    modes=(
        "usr/share/kt517 700 drwx------ drwxr-xr-x"
        "usr/share/doc 775 drwxrwxr-x drwxr-xr-x"
        "usr/share/man/man1/kt517.1.gz 600 -rw------- -rw-r--r--"
        "usr/share/applications/kt517.desktop 755 -rwxr-xr-x -rw-r--r--"
        "usr/bin/kt517 4755 -rwsr-xr-x -rwxr-xr-x"
        "$module 755 -rwxr-xr-x -rw-r--r--"
    )
    tree=$work/tree
    (
        umask 022
        dpkg-deb -R "$deb" "$tree"
        for row in "${modes[@]}"; do
            read -r path octal _ <<<"$row"
            chmod "$octal" "$tree/$path"
        done
        dpkg-deb --root-owner-group -b "$tree" "$work/modes.deb" >/dev/null
    )
    status=0
    said=$(bash "$source/scripts/package" --check "$work/modes.deb" "$architecture" 2>&1) ||
        status=$?
    [ "$status" -ne 0 ] || fail "--check passed a package with folders and files of other modes"
    for row in "${modes[@]}"; do
        read -r path _ mode wanted <<<"$row"
        grep -qxF "FAIL: /$path has mode $mode, not $wanted" <<<"$said" ||
            fail "--check does not name /$path of mode $mode"
    done
    [ "$(grep -c ' has mode ' <<<"$said")" -eq "${#modes[@]}" ] ||
        fail "--check names other modes than those changed: $(grep ' has mode ' <<<"$said")"
fi
passed
