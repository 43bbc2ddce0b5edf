#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package's system unit, for real: the package installed into a Debian 12 container booted
# with systemd as its first process (systemd-nspawn -b, no network), and in it the README's
# steps for running from boot followed word for word. Then:
#   - the unit is installed disabled, and its user is there;
#   - the document appears, belongs to the service's user, is readable as www-data, and the
#     next run replaces it (a new inode) rather than writing it in place;
#   - the service runs confined: no capabilities, no new privileges, a read-only system; a
#     probe under the unit's own settings writes nowhere but the folder (and a /tmp of its
#     own), and opens no socket but a local one;
#   - a crash gets a new start; a failed run goes to the journal once and the service stays up;
#     a wrong command line ends it with status 2 and gets no new start;
#   - after a reboot the feed resumes by itself;
#   - systemctl stop ends it with status 0, leaving no temporary file beside the document;
#   - a purge takes the unit away and leaves the user;
#   - systemd-analyze rates the unit at most 1.0, and knows every key in it.
# The root (debootstrap's, with the package's run-time dependencies, made the first time and
# kept in a cache outside the checkout, under a name made from what it holds) is never
# changed: the container runs on an overlay of it that goes with the test. Everything the test
# starts is stopped when it ends, however it ends.
#
# Usage: system_unit_container_test.sh DEB
# Exits 77, saying why, where it cannot run: not root, not amd64, or no container can be
# booted with this machine's namespaces.
set -euo pipefail

skip() {
    echo "SKIP: system unit in a container: $*"
    exit 77
}

deb=$(realpath "$1")
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || skip "booting a container needs root"
[ "$(dpkg --print-architecture)" = amd64 ] || skip "this machine is not amd64"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] ||
    skip "the package is for $(dpkg-deb -f "$deb" Architecture), not this machine"
command -v systemd-nspawn >/dev/null || skip "systemd-nspawn is not installed"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
# A container inside a user namespace of another (an unprivileged one) cannot boot systemd.
[ "$(awk '{ print $1, $2, $3 }' /proc/self/uid_map)" = "0 0 4294967295" ] ||
    skip "root here is root of a user namespace, not of the machine"

. "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"
. "$source/scripts/apt_sources.sh"

# -- The root ------------------------------------------------------------------------------------
# systemd as the first process, ACL tools for the README's grant, Perl (in every Debian root)
# for the probe's sockets, and what the package depends on (the first of each choice), so that
# it installs without a network. www-data comes with Debian's base users.
suite=bookworm
cache=${KT517_CONTAINER_CACHE:-$HOME/.cache/kt517-container}
packages=(systemd systemd-sysv dbus acl)
while read -r name; do
    packages+=("$name")
done < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/\|.*//; s/\(.*\)//; s/^ +//; s/ +$//')
make_root() {
    local mirror
    mirror=$(system_mirror "$suite" | head -n 1)
    [ -n "$mirror" ] || { echo "the system's apt sources name no archive for $suite" >&2; return 1; }
    echo "== Debian $suite root for the container (once, into $root_dir)"
    rm -rf "$root_dir"
    mkdir -p "$root_dir"
    debootstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" "$suite" \
        "$root" "$mirror" >"$root_dir/debootstrap.log" 2>&1 ||
        { tail -30 "$root_dir/debootstrap.log" >&2; return 1; }
    rm -f "$root"/var/cache/apt/archives/*.deb
    # Each boot is a machine of its own.
    : >"$root/etc/machine-id"
    date -u +%FT%TZ >"$root_dir/.complete"
}
key=$( (
    printf '%s\n' "$suite" "${packages[@]}"
    dpkg-query -W -f='${Version}\n' debootstrap
    declare -f make_root
) | sha256sum | cut -c1-12)
root_dir=$cache/root-$key
root=$root_dir/root
mkdir -p "$cache"
exec 8>"$cache/prepare.lock"
flock 8
if [ -f "$root_dir/.complete" ]; then
    echo "== container root cached in $root_dir"
else
    make_root
fi
flock -u 8
chroot "$root" getent passwd www-data >/dev/null || fail "the root has no user www-data"

# -- The container -------------------------------------------------------------------------------
machine=kt517-test-$$
merged=$work/merged
nspawn=
leader=
groups=()
# Whatever of the container still runs in its groups ends, and the groups go.
remove_groups() {
    local group
    for group in "${groups[@]}"; do
        find "$group" -name cgroup.procs -exec cat {} + 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
    done
    for group in "${groups[@]}"; do
        for _ in $(seq 50); do
            [ -z "$(find "$group" -name cgroup.procs -exec cat {} + 2>/dev/null)" ] && break
            sleep 0.1
        done
        find "$group" -depth -type d -exec rmdir {} + 2>/dev/null || true
        [ ! -d "$group" ] || echo "could not remove the control group $group" >&2
    done
}
stop_container() {
    [ -n "$nspawn" ] || return 0
    if kill -0 "$nspawn" 2>/dev/null; then
        in_container systemctl poweroff >/dev/null 2>&1 || kill -TERM "$nspawn" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$nspawn" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$nspawn" 2>/dev/null || true
    fi
    wait "$nspawn" 2>/dev/null || true
    nspawn=
}
cleanup() {
    local status=$?
    # What the service had to say, for a test that did not get through.
    if [ "$status" -ne 0 ] || [ "$failures" -ne 0 ]; then
        [ -z "$nspawn" ] || in_container journalctl -q --no-pager -u kt517.service >&2 || true
    fi
    stop_container
    remove_groups
    if mountpoint -q "$merged"; then
        umount "$merged" || { echo "could not unmount $merged; $work is left" >&2; return; }
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# An overlay on the root keeps what the test changes, across the container's reboot, apart.
mkdir "$work/upper" "$work/overlay" "$merged"
mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/overlay" "$merged"
# Each container in control groups of its own, under this test's, in the hierarchies systemd
# keeps its services in (the unified one, and on a hybrid machine systemd's named one):
# without them, containers started side by side from the same group would share one tree of
# groups, and each one's systemd would take the other's apart.
while IFS=: read -r _ hierarchy path; do
    case $hierarchy in
    "") mountpoint=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/self/mounts) ;;
    name=systemd) mountpoint=$(awk '$3 == "cgroup" && $4 ~ /(^|,)name=systemd(,|$)/ { print $2; exit }' /proc/self/mounts) ;;
    *) continue ;;
    esac
    [ -n "$mountpoint" ] || continue
    group=$mountpoint$path/$machine
    group=${group//\/\//\/}
    mkdir "$group" || skip "cannot make a control group in $mountpoint"
    groups+=("$group")
done </proc/self/cgroup
[ ${#groups[@]} -gt 0 ] || skip "no control-group hierarchy of systemd's is mounted"

in_container() {
    nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
}

# Boots the container and waits for its system to be up; its console goes to a log.
boot() {
    (
        for group in "${groups[@]}"; do
            echo "$BASHPID" >"$group/cgroup.procs"
        done
        exec systemd-nspawn -D "$merged" -b -M "$machine" --register=no --keep-unit \
            --private-network --console=pipe
    ) </dev/null >>"$work/console.log" 2>&1 &
    nspawn=$!
    leader=
    local state='' child
    for _ in $(seq 300); do
        # The container's first process is the child of systemd-nspawn's that is in a process
        # namespace of its own; another child comes first, for a moment.
        if [ -z "$leader" ] || [ ! -e "/proc/$leader" ]; then
            leader=
            for child in $(cat /proc/"$nspawn"/task/*/children 2>/dev/null); do
                [ "$(readlink "/proc/$child/ns/pid" 2>/dev/null)" != "$(readlink /proc/self/ns/pid)" ] ||
                    continue
                leader=$child
            done
        fi
        if [ -n "$leader" ]; then
            state=$(in_container systemctl is-system-running 2>/dev/null) || true
            case $state in running | degraded) break ;; esac
        fi
        kill -0 "$nspawn" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$state" != running ]; then
        echo "the container did not come up (state '${state:-none}'):" >&2
        if [ -n "$leader" ]; then
            in_container systemctl --failed --no-pager >&2 || true
            in_container journalctl -b -q --no-pager -p warning >&2 || true
        fi
        tail -20 "$work/console.log" >&2
        exit 1
    fi
}

# Waits up to ten seconds for a command to succeed.
eventually() {
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

www=/var/www/html
document=$www/kt517.xml
# A page whose line 20 holds the reading given, in degrees Fahrenheit.
write_page() {
    local line
    for line in $(seq 22); do
        if [ "$line" -eq 20 ]; then echo "<p>Outside: $1 F</p>"; else echo "<p>line $line</p>"; fi
    done >"$merged$www/index.htm"
}
value_is() { in_container grep -qx "      <value>$1</value>"$'\r' "$document"; }
inode() { in_container stat -c %i "$document"; }
show() { in_container systemctl show -P "$1" kt517.service; }

cp "$deb" "$merged/root/kt517.deb"
# The web server's folder as Debian's web servers make it: root's, open to read.
mkdir -p "$merged$www"
chmod 755 "$merged/var/www" "$merged$www"
write_page 72.5
boot

# -- Installed ---------------------------------------------------------------------------------
in_container dpkg -i /root/kt517.deb >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; exit 1; }
in_container getent passwd kt517 >/dev/null || fail "the package made no user kt517"
[ "$(in_container systemctl is-enabled kt517.service || true)" = disabled ] ||
    fail "the unit is not installed disabled: $(in_container systemctl is-enabled kt517.service || true)"
[ "$(show ActiveState)" = inactive ] || fail "the unit started by itself: $(show ActiveState)"

# The unit as this systemd rates it offline, from its file alone; every key known to it.
said=$(in_container systemd-analyze security --offline=true /usr/lib/systemd/system/kt517.service 2>&1) ||
    fail "systemd-analyze security failed: $said"
exposure=$(sed -n 's/^→ Overall exposure level for kt517.service: \([0-9.]*\).*/\1/p' <<<"$said")
echo "exposure: ${exposure:-none}"
awk -v level="${exposure:-99}" 'BEGIN { exit !(level <= 1.0) }' ||
    fail "the unit's exposure is ${exposure:-not given}, above 1.0"
! grep -i 'unknown' <<<"$said" || fail "systemd-analyze does not know a key of the unit"
# The manual page it names is looked for by the build's own test, where man is installed.
said=$(in_container systemd-analyze verify --man=no /usr/lib/systemd/system/kt517.service 2>&1) ||
    fail "systemd-analyze verify rejects the unit: $said"
[ -z "$said" ] || fail "systemd-analyze verify has something to say on the unit: $said"

# -- The README's steps ------------------------------------------------------------------------
# Its subsection "On Linux" of "Running from boot": the shell blocks run in order, as root
# (sudo dropped), the drop-in block typed into the editor that systemctl edit opens, between
# the lines it marks for that.
awk '/^## Running from boot/ { section = 1; next }
     /^## / { section = 0 }
     section && /^### / { linux = ($0 ~ /^### On Linux/) }
     section && linux' "$source/README.md" >"$work/readme"
awk '/^```sh$/ { block = 1; next } /^```$/ { block = 0 } block' "$work/readme" |
    sed 's/^sudo //' >"$merged/root/steps.sh"
awk '/^```ini$/ { block = 1; next } /^```$/ { block = 0 } block' "$work/readme" >"$merged/root/dropin"
[ -s "$merged/root/steps.sh" ] && [ -s "$merged/root/dropin" ] ||
    { echo "README.md has no steps under Running from boot / On Linux" >&2; exit 1; }
cat >"$merged/root/editor" <<'EOF'
#!/bin/sh
if grep -q '^### Anything between here' "$1"; then
    sed -i '/^### Anything between here/r /root/dropin' "$1"
else
    cp /root/dropin "$1"
fi
EOF
chmod 755 "$merged/root/editor"
echo "README's steps:"
cat "$merged/root/steps.sh"
# systemctl edit opens its editor only on a terminal: the steps get one of their own.
in_container env SYSTEMD_EDITOR=/root/editor SYSTEMD_PAGER=cat script -qec 'sh -ex /root/steps.sh' /dev/null \
    </dev/null >"$work/steps.log" 2>&1 ||
    { cat "$work/steps.log" >&2; exit 1; }

# -- The document ------------------------------------------------------------------------------
eventually value_is 22.5 || true
value_is 22.5 || fail "no document with 22.5 after the README's steps: $(in_container cat "$document" 2>&1)"
[ "$(in_container stat -c %U:%G "$document")" = kt517:kt517 ] ||
    fail "the document belongs to $(in_container stat -c %U:%G "$document"), not kt517:kt517"
cmp -s <(in_container runuser -u www-data -- cat "$document") <(in_container cat "$document") ||
    fail "www-data cannot read the document"
first=$(inode)
write_page 50.0
in_container systemctl restart kt517.service
eventually value_is 10.0 || fail "the next run did not write 10.0: $(in_container cat "$document")"
[ "$(inode)" != "$first" ] || fail "the next run wrote the document in place, not replacing it"

# -- Confinement -------------------------------------------------------------------------------
pid=$(show MainPID)
status=$(in_container cat "/proc/$pid/status")
uid=$(in_container id -u kt517)
for field in "Uid:	$uid	$uid	$uid	$uid" "CapEff:	0000000000000000" "CapPrm:	0000000000000000" \
    "CapBnd:	0000000000000000" "CapAmb:	0000000000000000" "NoNewPrivs:	1" "Seccomp:	2"; do
    grep -qxF "$field" <<<"$status" || fail "the service's process lacks '$field'"
done
in_container nsenter -t "$pid" -m test -w /etc && fail "/etc is writable in the service's namespace"
in_container nsenter -t "$pid" -m test -w "$www" || fail "$www is not writable in the service's namespace"

# The probe: the unit's own [Service] settings, its drop-in's among them, but for how it starts.
properties=()
while IFS= read -r line; do
    properties+=(-p "$line")
done < <(in_container systemctl cat kt517.service | sed -n '/^\[Service\]/,/^\[/p' |
    grep -E '^[A-Za-z]+=' | grep -vE '^(Type|ExecStart|Restart|RestartSec|RestartPreventExitStatus)=')
# A folder outside the web folder, open to the service's user: only the read-only system keeps
# it out.
mkdir -p "$merged/srv/outside"
in_container chown kt517: /srv/outside
# Where the service's user may read it: the unit hides /root.
probe_file=/usr/local/lib/kt517-probe
cat >"$merged$probe_file" <<'EOF'
#!/bin/sh
# Every folder the probe may create a file in, among those open to it (to anyone, or its
# user's own) and the system's, and each socket family it may open.
{
    echo / /etc /usr /var/lib /var/www/html | tr ' ' '\n'
    find / \( -path /proc -o -path /sys \) -prune -o -type d \( -perm -0002 -o -user "$(id -u)" \) \
        -print 2>/dev/null
} | sort -u | while read -r folder; do
    if touch "$folder/kt517-probe" 2>/dev/null; then
        echo "writable $folder"
        rm -f "$folder/kt517-probe"
    fi
done
for socket in INET:2:1 INET6:10:1 NETLINK:16:3 UNIX:1:1; do
    perl -e 'socket(my $s, $ARGV[0], $ARGV[1], 0) or exit 1' "$(echo "$socket" | cut -d: -f2)" \
        "$(echo "$socket" | cut -d: -f3)" && echo "socket ${socket%%:*}"
done
grep -E '^Cap(Eff|Prm|Amb)' /proc/self/status
# Left in its /tmp and /var/tmp, to be looked for in the machine's.
touch /tmp/kt517-probe-left /var/tmp/kt517-probe-left 2>/dev/null
EOF
chmod 755 "$merged$probe_file"
run_probe() { in_container systemd-run --wait --pipe --quiet --collect "$@" /bin/sh "$probe_file" 2>&1; }
# As the service's user alone, the probe finds what the settings then take away.
free=$(run_probe -p User=kt517) || fail "the probe did not run as kt517: $free"
grep -qx 'writable /srv/outside' <<<"$free" && grep -qx 'socket INET' <<<"$free" ||
    fail "the probe, as kt517 alone, could not write /srv/outside or open an Internet socket: $free"
in_container rm -f /tmp/kt517-probe-left /var/tmp/kt517-probe-left
probe=$(run_probe "${properties[@]}") || fail "the probe did not run under the unit's settings: $probe"
echo "probe under the unit's settings:"
sed 's/^/  /' <<<"$probe"
writable=$(sed -n 's/^writable //p' <<<"$probe" | tr '\n' ' ')
[ "$writable" = "/tmp /var/tmp /var/www/html " ] ||
    fail "the probe may write into $writable, not only into $www and a /tmp and /var/tmp of its own"
sockets=$(sed -n 's/^socket //p' <<<"$probe" | tr '\n' ' ')
[ "$sockets" = "UNIX " ] || fail "the probe opens sockets of the families $sockets, not only UNIX"
grep -qv '0000000000000000$' <(grep '^Cap' <<<"$probe") && fail "the probe has capabilities"
grep -q '^Cap' <<<"$probe" || fail "the probe read no capabilities"
# Its /tmp was its own, gone with it.
for folder in /tmp /var/tmp; do
    in_container test ! -e "$folder/kt517-probe-left" || fail "the probe's $folder is the machine's"
done

# -- Failures ----------------------------------------------------------------------------------
# A crash gets a new start, after a pause.
in_container systemctl kill --kill-whom=main -s KILL kt517.service
eventually in_container sh -c '[ "$(systemctl show -P SubState kt517.service)" = auto-restart ]' ||
    fail "a crash did not get a new start: $(show ActiveState)/$(show SubState)"
# A run that fails is said once in the journal, and the service goes on.
in_container rm "$www/index.htm"
in_container systemctl restart kt517.service
invocation=$(show InvocationID)
eventually in_container sh -c "journalctl -q -o cat _SYSTEMD_INVOCATION_ID=$invocation | grep -q 'Could not find'" ||
    fail "the failed run's message is not in the journal"
said=$(in_container journalctl -q -o cat "_SYSTEMD_INVOCATION_ID=$invocation")
[ "$(grep -c 'Could not find' <<<"$said")" -eq 1 ] || fail "the journal has, for one failed run: $said"
[ "$(show ActiveState)" = active ] || fail "a failed run ended the service: $(show ActiveState)"
value_is 10.0 || fail "a failed run changed the document"

# -- Reboot ------------------------------------------------------------------------------------
write_page 99.5
before=$(inode)
in_container systemctl reboot >/dev/null 2>&1 || true
for _ in $(seq 300); do
    kill -0 "$nspawn" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$nspawn" 2>/dev/null && { echo "the container did not go down for its reboot" >&2; exit 1; }
code=0
wait "$nspawn" || code=$?
nspawn=
[ "$code" -eq 133 ] || fail "the container's reboot ended systemd-nspawn with $code, not 133"
boot
eventually value_is 37.5 || fail "after a reboot the feed did not resume: $(in_container cat "$document")"
[ "$(inode)" != "$before" ] || fail "after a reboot the document was written in place"
[ "$(show ActiveState)" = active ] || fail "after a reboot the service is $(show ActiveState)"

# -- Stop --------------------------------------------------------------------------------------
in_container systemctl stop kt517.service
[ "$(show ExecMainStatus)" = 0 ] || fail "stopped, the service ended with status $(show ExecMainStatus)"
[ "$(show Result)" = success ] || fail "stopped, the service's result is $(show Result)"
left=$(in_container ls -A "$www" | grep -vx -e index.htm -e kt517.xml || true)
[ -z "$left" ] || fail "the stopped service left beside the document: $left"

# -- A wrong command line ----------------------------------------------------------------------
# It ends the service with status 2, and gets no new start, which would only say the same again.
wrong=/etc/systemd/system/kt517.service.d/zz-wrong.conf
printf '[Service]\nExecStart=\nExecStart=/usr/bin/kt517 --service --no-such-option\n' >"$merged$wrong"
in_container systemctl daemon-reload
in_container systemctl start kt517.service || true
eventually in_container sh -c '[ "$(systemctl show -P ActiveState kt517.service)" = failed ]' ||
    fail "a wrong command line left the service $(show ActiveState)/$(show SubState), not failed"
[ "$(show ExecMainStatus)" = 2 ] || fail "a wrong command line ended the service with $(show ExecMainStatus)"
[ "$(show NRestarts)" = 0 ] || fail "a wrong command line got $(show NRestarts) new starts"
rm "$merged$wrong"
in_container systemctl daemon-reload
in_container systemctl reset-failed kt517.service

# -- Purge -------------------------------------------------------------------------------------
in_container dpkg --purge kt517 >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
in_container test ! -e /usr/lib/systemd/system/kt517.service || fail "a purge left the unit"
in_container test ! -e /etc/systemd/system/multi-user.target.wants/kt517.service ||
    fail "a purge left the unit enabled"
in_container getent passwd kt517 >/dev/null || fail "a purge took the user kt517 away"

stop_container
passed
