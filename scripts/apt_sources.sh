# SPDX-License-Identifier: MIT
# The system's own apt sources, read in one place, so that no file of the project names an
# archive and the system's apt configuration is left as it is. Sourced.
#
#   system_mirror SUITE        prints each archive address given for SUITE, in the order apt
#                              reads them
#   write_source_lists FOLDER  writes FOLDER/sources.list and FOLDER/parts/, lists for apt that
#                              name the same archives as the system's own, for source packages

# The system's lists, one-line ones and then deb822 ones.
apt_list_files() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources; do
        if [ -f "$file" ]; then
            printf '%s\n' "$file"
        fi
    done
}

# Each entry of the list FILE that offers binary packages: as "mirror", the first archive
# address of each one enabled for SUITE; as "sources", the entry itself, offering the packages'
# sources instead.
apt_list_entries() {
    local file=$1 what=$2 suite=${3-} format=list start=
    case $file in *.sources)
        format=deb822
        start='BEGIN { RS = ""; FS = "\n" }'
        ;;
    esac
    awk -v format="$format" -v what="$what" -v suite="$suite" "$start"'
        {
            enabled = 1
            if (format == "list") {
                binary = $0 ~ /^[[:space:]]*deb[[:space:]]/
                entry = $0
                sub(/^[[:space:]]*deb[[:space:]]+/, "", entry)
                sub(/^\[[^]]*\][[:space:]]+/, "", entry)
                split(entry, word, /[[:space:]]+/)
                address = word[1]
                suites = ""
                if (entry ~ /^[^[:space:]]+[[:space:]]+[^[:space:]]+[[:space:]]/)
                    suites = " " word[2] " "
            } else {
                types = address = suites = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^Types:/) types = $i " "
                    if ($i ~ /^URIs:/) address = $i
                    if ($i ~ /^Suites:/) suites = $i " "
                    if ($i ~ /^Enabled:[[:space:]]*no/) enabled = 0
                }
                binary = types ~ /^Types:(.*[[:space:]])?deb[[:space:]]/
                sub(/^URIs:[[:space:]]*/, "", address)
                split(address, word, /[[:space:]]+/)
                address = word[1]
            }
            if (!binary) next
            if (what == "mirror") {
                if (enabled && suites ~ ("[[:space:]]" suite "[[:space:]]")) print address
            } else if (format == "list") {
                sub(/^[[:space:]]*deb[[:space:]]/, "deb-src ")
                print
            } else {
                entry = "\n" $0
                sub(/\nTypes:[^\n]*/, "\nTypes: deb-src", entry)
                printf "%s\n\n", substr(entry, 2)
            }
        }' "$file"
}

system_mirror() {
    local file
    while read -r file; do
        apt_list_entries "$file" mirror "$1"
    done < <(apt_list_files)
}

write_source_lists() {
    local into=$1 file
    mkdir -p "$into/parts"
    : >"$into/sources.list"
    while read -r file; do
        case $file in
        *.sources) apt_list_entries "$file" sources >"$into/parts/${file##*/}" ;;
        *) apt_list_entries "$file" sources >>"$into/sources.list" ;;
        esac
    done < <(apt_list_files)
}
