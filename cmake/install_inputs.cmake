# SPDX-License-Identifier: MIT
# `cmake --install` copies the files one after another and stops at the first one the build has
# not made, leaving the ones before it installed: a build of the program alone makes no manual
# page. So before the first file goes in, one check looks for every file the build makes for
# installing, and installs nothing unless all are there.
#
#   kt517_install_input(FILE...)   a file the build makes and an install rule copies
#   kt517_install_inputs_check()   writes the check; called once every rule is known

set(KT517_INSTALL_INPUTS_CHECK ${PROJECT_BINARY_DIR}/install_inputs_check.cmake)
# Before any other install rule: rules run in the order they were given.
install(CODE "include(\"${KT517_INSTALL_INPUTS_CHECK}\")")

function(kt517_install_input)
    set_property(GLOBAL APPEND PROPERTY KT517_INSTALL_INPUTS ${ARGN})
endfunction()

function(kt517_install_inputs_check)
    get_property(inputs GLOBAL PROPERTY KT517_INSTALL_INPUTS)
    string(REPLACE ";" "\"\n    \"" quoted "${inputs}")
    file(GENERATE OUTPUT ${KT517_INSTALL_INPUTS_CHECK} CONTENT "\
# Written by CMake: the files this build makes for `cmake --install`.
set(missing)
foreach(input IN ITEMS\n    \"${quoted}\")
    if(NOT EXISTS \"\${input}\")
        list(APPEND missing \"\${input}\")
    endif()
endforeach()
if(missing)
    list(JOIN missing \"\\n  \" missing)
    message(FATAL_ERROR \"Nothing was installed: the build has not made\\n  \${missing}\\n\"
                        \"Build them first with: cmake --build \\\"${PROJECT_BINARY_DIR}\\\"\")
endif()
")
endfunction()
