#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# For a machine without a user's service manager (a container, a build machine where
# everything runs as root): runs COMMAND as the user UID:GID beside a service manager of that
# user's own, started for it and stopped after it. The manager lives in a control group made
# for it and sees only that group (a control-group and a mount namespace of its own), so it
# cannot reach any other process's group; the group goes again afterwards.
#
# Usage (as root): with_user_manager.sh UID GID COMMAND...
# Exits with COMMAND's status; 77 when this machine cannot give the manager a group of its own.
set -euo pipefail

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

if [ "${1-}" = --inside ]; then
    # In the new namespaces, still root. The unified hierarchy, mounted here, shows the group
    # made for the manager as its root; a manager that did not see exactly that would take the
    # machine's groups over, so it is not started then.
    shift
    uid=$1 gid=$2 runtime=$3
    shift 3
    mount -t cgroup2 none /sys/fs/cgroup
    [ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ] && grep -qx "0::/" /proc/self/cgroup ||
        skip "the control-group namespace does not show the manager's own group as its root"
    # A user manager runs only where the system was booted with systemd; that is asked of
    # /run/systemd/system, given here in this mount namespace alone.
    mount -t tmpfs none /run/systemd
    mkdir /run/systemd/system
    cd /
    # Realtime scheduling within reach where root may allow it, so that refusing it can be seen.
    prlimit --pid $$ --rtprio=1:1 2>/dev/null || true
    setpriv --reuid="$uid" --regid="$gid" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_RUNTIME_DIR="$runtime" \
        /lib/systemd/systemd --user >"$runtime/manager.log" 2>&1 &
    manager=$!
    for _ in $(seq 100); do
        [ -S "$runtime/systemd/private" ] && [ -S "$runtime/bus" ] && break
        sleep 0.1
    done
    status=0
    if [ -S "$runtime/bus" ]; then
        setpriv --reuid="$uid" --regid="$gid" --clear-groups env XDG_RUNTIME_DIR="$runtime" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus" "$@" || status=$?
    else
        echo "with_user_manager: the manager did not come up" >&2
        status=1
    fi
    kill -TERM "$manager" 2>/dev/null || true
    wait "$manager" || true
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || cat "$runtime/manager.log" >&2
    exit "$status"
fi

[ "$(id -u)" -eq 0 ] || skip "starting a manager for another user needs root"
uid=$1 gid=$2
shift 2
for tool in unshare setpriv prlimit /lib/systemd/systemd; do
    command -v "$tool" >/dev/null || skip "no $tool here"
done
[ -f /usr/lib/systemd/user/dbus.socket ] || skip "no bus for a user manager (dbus-user-session)"
unified=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/self/mounts)
[ -n "$unified" ] || skip "no unified control-group hierarchy"
group=$unified$(sed -n 's/^0:://p' /proc/self/cgroup)/kt517-user-manager-$$
group=${group//\/\//\/}

runtime=$(mktemp -d)
cleanup() {
    # Whatever still runs in the group (the manager and what it started, when this script is
    # ended before its command is through) ends with it, and nothing outside the group does.
    if [ -d "$group" ]; then
        if [ -f "$group/cgroup.kill" ]; then
            echo 1 >"$group/cgroup.kill"
        else
            find "$group" -name cgroup.procs -exec cat {} + | xargs -r kill -KILL 2>/dev/null || true
        fi
        for _ in $(seq 50); do
            grep -qx 'populated 0' "$group/cgroup.events" && break
            sleep 0.1
        done
        find "$group" -depth -type d -exec rmdir {} + 2>/dev/null || true
        [ ! -d "$group" ] || echo "with_user_manager: could not remove $group" >&2
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
chown "$uid:$gid" "$runtime"
chmod 700 "$runtime"
mkdir "$group" || skip "cannot make a control group in $unified"
# Delegated to the user, as a system's manager delegates a user's own group.
chown "$uid:$gid" "$group" "$group/cgroup.procs" "$group/cgroup.threads" \
    "$group/cgroup.subtree_control"

status=0
(
    echo "$BASHPID" >"$group/cgroup.procs"
    grep -qxF "0::${group#"$unified"}" /proc/self/cgroup || skip "could not enter $group"
    exec unshare --cgroup --mount --propagation private \
        bash "$0" --inside "$uid" "$gid" "$runtime" "$@"
) || status=$?
exit "$status"
