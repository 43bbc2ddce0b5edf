# SPDX-License-Identifier: MIT
# What the scripts that start processes of their own do to end them: scripts/windows, the
# end-to-end tests and the installer test. Sourced.

# Ends one process we started: politely first, then for good if it does not go.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
