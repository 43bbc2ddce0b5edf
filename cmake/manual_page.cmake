# SPDX-License-Identifier: MIT
# Run with `cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DINCLUDE=... -DEPOCH_FILE=...
# -DOUTPUT=... -P manual_page.cmake`. Makes the manual page OUTPUT and OUTPUT.gz from the
# program's own --help and --version, dated by the time in EPOCH_FILE (see
# source_date_epoch.cmake) when it holds one, and compressed without a time stamp, so that the
# same sources give the same page.

file(READ "${EPOCH_FILE}" epoch)
if(NOT epoch STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1
            "--name=turn a temperature reading on a web page into an EEML document"
            "--include=${INCLUDE}" "--output=${OUTPUT}" "${PROGRAM}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${GZIP}" -9 -n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz"
                COMMAND_ERROR_IS_FATAL ANY)
