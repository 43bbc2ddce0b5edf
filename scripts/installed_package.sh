# SPDX-License-Identifier: MIT
# What the Debian package installs, and the checks of it installed, on this machine or inside
# another architecture's root. Sourced, after scripts/failure.sh, from the top of the sources.
#
#   packaged_paths ARCHITECTURE   sets program, module, entry, autostart, icon, metainfo,
#                                 copyright, changelog, unit, system_unit, sysusers and manual
#                                 to the paths of the package's files, without the leading /,
#                                 and the array packaged_files to all of them
#   in_system ROOT COMMAND...     runs COMMAND on the system in ROOT, without a display; with
#                                 ROOT empty, on this machine
#   check_installed ROOT DEB      fails each check that the package DEB, installed in ROOT
#                                 (empty: on this machine), does not pass
#   check_removed ROOT            fails for each of the package's files still in ROOT

packaged_paths() {
    program=usr/bin/kt517
    module=usr/lib/$(dpkg-architecture -a "$1" -qDEB_HOST_MULTIARCH 2>/dev/null)/kt517/kt517window.so
    entry=usr/share/applications/kt517.desktop
    autostart=usr/share/kt517/autostart/kt517.desktop
    icon=usr/share/icons/hicolor/scalable/apps/kt517.svg
    metainfo=usr/share/metainfo/org.example.kt517.metainfo.xml
    copyright=usr/share/doc/kt517/copyright
    changelog=usr/share/doc/kt517/changelog.gz
    unit=usr/share/systemd/user/kt517.service
    system_unit=usr/lib/systemd/system/kt517.service
    sysusers=usr/lib/sysusers.d/kt517.conf
    manual=usr/share/man/man1/kt517.1.gz
    packaged_files=("$program" "$module" "$entry" "$autostart" "$icon" "$metainfo" "$copyright"
        "$changelog" "$unit" "$system_unit" "$sysusers" "$manual")
}

in_system() {
    local root=$1
    shift
    if [ -n "$root" ]; then
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
    else
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"
    fi
}

# The messages name the root where it is not this machine's. Under the emulator that runs
# another architecture's programs, the window takes longer to come up.
check_installed() {
    local root=$1 deb=$2 inside='' missing="libraries not installed" lone="without a display"
    local seconds=3 scratch=${TMPDIR:-/tmp} path listed started version folder place once said
    local unit_file
    if [ -n "$root" ]; then
        inside=" inside the root" missing="libraries the root lacks" lone="inside the root"
        seconds=10 scratch=$root/tmp
    fi
    listed=$(in_system "$root" dpkg -L kt517)
    for path in "${packaged_files[@]}"; do
        grep -qx "/$path" <<<"$listed" || fail "dpkg -L kt517 does not list /$path$inside"
    done
    ! in_system "$root" ldd "/$program" | grep 'not found' || fail "/$program needs $missing"
    # A folder of the check's own on the system checked; place is its name there.
    folder=$(mktemp -d "$scratch/kt517-XXXXXX")
    place=${folder#"$root"}
    mkdir -m 700 "$folder/runtime" "$folder/analyze" "$folder/www"
    # Started without a display, the window stays up until timeout ends it (status 124); a
    # missing library or plugin ends it at once.
    started=0
    in_system "$root" sh -c 'cd "$1" && XDG_RUNTIME_DIR=$1/runtime QT_QPA_PLATFORM=offscreen timeout "$2" "$3"' \
        sh "$place" "$seconds" "/$program" >/dev/null 2>&1 || started=$?
    [ "$started" -eq 124 ] || fail "/$program did not stay up$inside (exit status $started)"
    # Without a display at all, the modes without a window still run, and the window says in
    # one line what to run instead.
    version=$(in_system "$root" "/$program" --version) || fail "/$program --version failed $lone"
    [ "$version" = "kt517 $(dpkg-deb -f "$deb" Version)" ] || fail "/$program --version says '$version'"
    cp share/sample-index.htm "$folder/www/index.htm"
    once=0
    in_system "$root" "/$program" --once --load-path "$place/www/" --save-path "$place/www/" || once=$?
    [ "$once" -eq 0 ] && grep -q '<value>' "$folder/www/kt517.xml" ||
        fail "/$program --once wrote no document$inside (exit status $once)"
    said=$(in_system "$root" "/$program" 2>&1) && fail "/$program opened a window without a display"
    grep -q -- '--once or --service' <<<"$said" || fail "/$program without a display says: $said"
    # This machine's systemd checks the installed unit; in another root, with the paths of its
    # program and manual page taken inside that root.
    local analyze=(env XDG_RUNTIME_DIR="$folder/analyze")
    unit_file=/$unit
    if [ -n "$root" ]; then
        unit_file=$folder/kt517.service
        sed "s|^ExecStart=/|ExecStart=$root/|" "$root/$unit" >"$unit_file"
        analyze+=(MANPATH="$root/usr/share/man")
    fi
    said=$("${analyze[@]}" systemd-analyze verify --user "$unit_file" 2>&1) ||
        fail "systemd-analyze verify rejects /$unit: $said"
    [ -z "$said" ] || fail "systemd-analyze verify has something to say on /$unit: $said"
    rm -rf "$folder"
}

check_removed() {
    local root=$1 path gone="still there"
    [ -z "$root" ] || gone="still inside the root"
    for path in "${packaged_files[@]}"; do
        [ ! -e "$root/$path" ] || fail "/$path is $gone after removal"
    done
}
