# SPDX-License-Identifier: MIT
# What the scripts that start processes of their own do to end them: scripts/windows, the
# end-to-end tests and the installer test. Sourced.

# Whether a process still runs. A child that has ended but is not reaped yet still answers
# kill -0; it counts as gone, or stopping a server that was told to end waits its whole grace.
running() {
    local state
    kill -0 "$1" 2>/dev/null || return 1
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
    [ "${state%% *}" != Z ]
}

# Ends one process we started: politely first, then for good if it does not go.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        running "$pid" || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
