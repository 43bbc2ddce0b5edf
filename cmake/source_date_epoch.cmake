# SPDX-License-Identifier: MIT
# Run with `cmake -DSOURCE=<source folder> -DOUTPUT=<file> -P source_date_epoch.cmake` at each
# build. Writes to OUTPUT the time the sources date from, in seconds since 1970:
# SOURCE_DATE_EPOCH where it is set (Debian's package tools set it), else the time of the
# checkout's last commit, else nothing, and tools then take the time of the build. The file is
# left as it is while that time stays the same, so what is made from it is made again only
# when the time moves.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_package(Git QUIET)
    set(epoch "")
    if(GIT_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" log -1 --format=%ct
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                        ERROR_QUIET RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            set(epoch "")
        endif()
    endif()
endif()

set(before "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" before)
endif()
if(NOT before STREQUAL epoch)
    file(WRITE "${OUTPUT}" "${epoch}")
endif()
