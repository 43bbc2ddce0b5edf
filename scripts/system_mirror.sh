# SPDX-License-Identifier: MIT
# The archive that the system's own apt sources name for a suite, so that no file of the
# project names one. Sourced.
#
#   system_mirror SUITE   prints each archive address given for SUITE, in the order apt reads them
system_mirror() {
    local suite=$1 file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n -E "s/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+$suite[[:space:]].*/\2/p" \
            "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" }
            {
                types = uris = suites = ""; enabled = 1
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^Types:/) types = $i " "
                    if ($i ~ /^URIs:/) uris = $i
                    if ($i ~ /^Suites:/) suites = $i " "
                    if ($i ~ /^Enabled:[[:space:]]*no/) enabled = 0
                }
                if (enabled && types ~ /[[:space:]]deb[[:space:]]/ &&
                    suites ~ ("[[:space:]]" suite "[[:space:]]")) {
                    sub(/^URIs:[[:space:]]*/, "", uris)
                    split(uris, first, /[[:space:]]+/)
                    print first[1]
                }
            }' "$file"
    done
}
