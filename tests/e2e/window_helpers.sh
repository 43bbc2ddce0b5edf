# SPDX-License-Identifier: MIT
# What the end-to-end tests and the installer test do with the processes they start and the
# windows they wait for. Sourced; the caller sets `program_pid` to the program under test, if
# it started one, and defines `fail`.
. "$(dirname "${BASH_SOURCE[0]}")/process_helpers.sh"

# Runs the command given until it succeeds, for up to 20 s; gives up early once the
# program has ended.
within_20s() {
    for _ in $(seq 200); do
        "$@" && return 0
        if [ -n "$program_pid" ] && ! kill -0 "$program_pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    return 1
}

# Prints the mapped windows whose title matches the regular expression given.
visible_windows() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null
}

# Prints the one mapped window whose title matches `title`, once it has appeared.
one_window() {
    local title=$1 found
    within_20s visible_windows "$title" >/dev/null || fail "no window titled /$title/ appeared"
    found=$(visible_windows "$title") || fail "the window titled /$title/ went away"
    [ "$(wc -l <<<"$found")" -eq 1 ] || fail "more than one window titled /$title/: $found"
    echo "$found"
}

no_window() {
    ! visible_windows "$1" >/dev/null
}
