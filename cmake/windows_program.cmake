# SPDX-License-Identifier: MIT
# The Windows program: a window program (no console) whose file carries the icon, installed
# with its window's module and the Qt and MinGW run-time libraries they load, in one folder.
# Without a window the program needs Qt Core alone; the module brings in Qt's GUI libraries.

# The icon, at the sizes the shell asks for, from the images the window uses (icons/, drawn
# once from the same picture as everywhere else).
find_program(KT517_ICOTOOL icotool REQUIRED)
set(icon_pngs)
foreach(size IN ITEMS 16 24 32 48 64 256)
    list(APPEND icon_pngs ${CMAKE_CURRENT_SOURCE_DIR}/icons/kt517-${size}.png)
endforeach()
set(KT517_ICON ${CMAKE_CURRENT_BINARY_DIR}/kt517.ico)
add_custom_command(OUTPUT ${KT517_ICON}
    COMMAND ${KT517_ICOTOOL} --create --output=${KT517_ICON} ${icon_pngs}
    DEPENDS ${icon_pngs} VERBATIM)
set(KT517_ICON ${KT517_ICON} PARENT_SCOPE)

# IDI_ICON1 is the name Qt looks for in the program file: windows without an icon of their
# own, the window included, then show this one. The manifest is the program's resource 1 of
# type 24, where the system reads it when it starts the program.
enable_language(RC)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/kt517.exe.manifest.in
               ${CMAKE_CURRENT_BINARY_DIR}/kt517.exe.manifest @ONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/kt517.rc
     "IDI_ICON1 ICON \"kt517.ico\"\n1 24 \"kt517.exe.manifest\"\n")
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/kt517.rc PROPERTIES
    OBJECT_DEPENDS "${KT517_ICON};${CMAKE_CURRENT_BINARY_DIR}/kt517.exe.manifest")
target_sources(kt517 PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/kt517.rc)

# The message table the event log shows the service's messages through, once the installer
# has named the program as their source.
find_program(KT517_WINDMC NAMES ${CMAKE_CXX_COMPILER_TARGET}-windmc x86_64-w64-mingw32-windmc
             REQUIRED)
set(messages ${CMAKE_CURRENT_BINARY_DIR}/messages)
add_custom_command(OUTPUT ${messages}/messages.rc ${messages}/MSG00409.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${messages}
    COMMAND ${KT517_WINDMC} -r ${messages} -h ${messages} ${CMAKE_CURRENT_SOURCE_DIR}/messages.mc
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/messages.mc VERBATIM)
set_source_files_properties(${messages}/messages.rc PROPERTIES
    OBJECT_DEPENDS ${messages}/MSG00409.bin)
target_sources(kt517 PRIVATE ${messages}/messages.rc)
set_target_properties(kt517 PROPERTIES WIN32_EXECUTABLE ON)

# What the program loads at run time, beside it: Qt's libraries and the plugins for the
# window system and the native style, and the MinGW run-time libraries they all need.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE libwinpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(library IN ITEMS libstdcxx libgcc libwinpthread)
    if(NOT IS_ABSOLUTE "${${library}}")
        message(FATAL_ERROR "The compiler does not know where ${library} is")
    endif()
endforeach()

install(TARGETS kt517 RUNTIME DESTINATION .)
install(TARGETS kt517window_module RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(FILES ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll
              ${libstdcxx} ${libgcc} ${libwinpthread}
        DESTINATION .)
install(FILES ${qt_prefix}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
# The libraries come with their symbols, which the user has no use for: less than half the
# size without them.
install(CODE "
    file(GLOB_RECURSE libraries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(library IN LISTS libraries)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${library}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
")
