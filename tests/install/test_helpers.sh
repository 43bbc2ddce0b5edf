# SPDX-License-Identifier: MIT
# What the install tests share. Sourced, after `set -euo pipefail`, where the test's own work
# starts: a scratch folder of its own, $work, taken away however the test ends; fail, which
# says what is wrong and counts it, so one run shows every check that fails; and passed, which
# ends the test by that count.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/failure.sh"

passed() {
    [ "$failures" -eq 0 ] || exit 1
    echo PASS
}
