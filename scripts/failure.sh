# SPDX-License-Identifier: MIT
# How the scripts and the shell tests say that a check failed. Sourced. The message goes to
# standard error, so that a check made inside $(...) does not capture it.
#
#   fail MESSAGE...           says "FAIL: MESSAGE" and counts it in $failures, so that one run
#                             shows every check that fails
#   fail_ends [LABEL FILE]... from here on, fail ends the script with status 1 instead, after
#                             each FILE that is not empty, under "--- LABEL"

failures=0
failure_ends=false
failure_files=()

fail_ends() {
    failure_ends=true
    failure_files=("$@")
}

fail() {
    local i
    {
        echo "FAIL: $*"
        if $failure_ends; then
            for ((i = 0; i + 1 < ${#failure_files[@]}; i += 2)); do
                if [ -s "${failure_files[i + 1]}" ]; then
                    echo "--- ${failure_files[i]}"
                    cat "${failure_files[i + 1]}"
                fi
            done
        fi
    } >&2
    if $failure_ends; then
        exit 1
    fi
    failures=$((failures + 1))
}
