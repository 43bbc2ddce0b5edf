# SPDX-License-Identifier: MIT
# Run with `cmake -DSOURCE=<source folder> -DOUTPUT=<file> -P source_date_epoch.cmake` at each
# build. Writes to OUTPUT the time the sources date from, in seconds since 1970, as
# scripts/source-date finds it, or nothing where it finds none, and tools then take the time of
# the build. The file is left as it is while that time stays the same, so what is made from it
# is made again only when the time moves.

execute_process(COMMAND bash "${SOURCE}/scripts/source-date"
                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    set(epoch "")
endif()

set(before "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" before)
endif()
if(NOT before STREQUAL epoch)
    file(WRITE "${OUTPUT}" "${epoch}")
endif()
