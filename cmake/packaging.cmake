# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in a build folder. It holds what `cmake --install` puts
# under the prefix: the program and its window's module, its desktop entry, icon and
# software-list entry, the user unit
# for the service mode and the system unit with its user's description, the manual page, and the licence and change log in the form Debian
# keeps them. In a Windows build, the installer: `cpack -G NSIS`.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kt517)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kt517 maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Temperature reading from a web page to an EEML sensor feed")
# Kept in lines of under 80 characters, as package tools show them unwrapped.
set(CPACK_PACKAGE_DESCRIPTION
    "A one-window desktop program that reads the temperature a weather logger
writes into a page in a local web server's folder, converts a Fahrenheit
reading to degrees Celsius, and writes an EEML document beside the page for
a sensor-feed service to fetch. It does so on request, and by itself every
seven minutes while it runs. Without a display it runs from the command
line, once or as a service; a systemd user unit for the service is included,
and a confined system unit for running it from boot as a user of its own.")
set(CPACK_STRIP_FILES ON)
# The system unit's user made at installation, and the service manager kept up to date.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/share/debian/postinst"
    "${PROJECT_SOURCE_DIR}/share/debian/prerm" "${PROJECT_SOURCE_DIR}/share/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/")
# The Qt libraries the program links come from dpkg-shlibdeps. The face of Arial's widths that
# keeps the window's texts clear of each other is used by name, which no linker record shows,
# so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation")

# The licence in Debian's machine-readable form, its text taken from LICENSE so the two cannot
# drift apart: each line indented by one space, a blank line written as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence_file)
set(licence "${licence_file}")
string(FIND "${licence}" "Permission is hereby granted" licence_start)
string(SUBSTRING "${licence}" ${licence_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " KT517_LICENCE_TEXT " ${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
configure_file(share/copyright.in copyright @ONLY)
if(WIN32)
    # Beside the program, under the name Windows users open with a double click.
    install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
else()
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Debian wants the change log compressed, and without a time stamp so that the same sources
# give the same package.
if(UNIX)
    configure_file(share/changelog.in changelog @ONLY)
    add_custom_command(
        OUTPUT changelog.gz
        COMMAND gzip -9 -n -f -k changelog
        DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog"
        COMMENT "Compressing the change log")
    add_custom_target(compressed_changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
    kt517_install_input(${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
endif()

if(WIN32)
    # A 64-bit installer (NSIS makes 32-bit ones unless told) into Program Files, with a
    # Start menu entry and an uninstaller that removes what it installed, registry key too.
    set(CPACK_GENERATOR NSIS)
    set(CPACK_PACKAGE_FILE_NAME "kt517-${PROJECT_VERSION}-win64")
    set(CPACK_PACKAGE_INSTALL_DIRECTORY kt517)
    set(CPACK_PACKAGE_VENDOR example.org)
    # Start at sign-in and the service: their pages go where CPack would put a components page,
    # just before the installation itself, the one place in CPack's page list open to a project.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode
!include '${PROJECT_SOURCE_DIR}/cmake/windows_startup.nsh'
!include '${PROJECT_SOURCE_DIR}/cmake/windows_installer.nsh'
!include '${PROJECT_SOURCE_DIR}/cmake/windows_service.nsh'
!include '${PROJECT_SOURCE_DIR}/cmake/windows_running.nsh'
AllowSkipFiles off")
    set(CPACK_NSIS_PAGE_COMPONENTS "Page custom KT517StartupPage KT517StartupPageLeave
  Page custom KT517ServicePage KT517ServicePageLeave")
    # Every running copy ends before a file is replaced or removed; a file that cannot be
    # replaced fails the install (AllowSkipFiles off), and one left behind the uninstall.
    set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Call KT517ReplaceInstalled")
    set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "Call KT517MakeStartupShortcut
Call KT517WriteSize
Call KT517RegisterService")
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Call un.KT517EndRunning
Call un.KT517RemoveStartupShortcut")
    set(CPACK_NSIS_DELETE_ICONS_EXTRA "Call un.KT517CheckRemoved")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_DISPLAY_NAME kt517)
    set(CPACK_NSIS_PACKAGE_NAME kt517)
    set(CPACK_PACKAGE_EXECUTABLES kt517 kt517)
    # The Start menu entry names the program where it is installed, at the top of the folder;
    # NSIS would look for it in bin\ otherwise.
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
    set(CPACK_NSIS_INSTALLED_ICON_NAME kt517.exe)
    set(CPACK_NSIS_MUI_ICON "${KT517_ICON}")
    set(CPACK_NSIS_MUI_UNIICON "${KT517_ICON}")
    set(CPACK_NSIS_URL_INFO_ABOUT "https://example.org/")
    # The installation there is removed once the install starts, after its copies have ended
    # (windows_running.nsh): CPack's own removal, before the pages, would hang a silent install
    # on a message box where it fails.
    set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

    # The program file's version resource says what the package says, the copyright line as
    # LICENSE has it.
    string(REGEX MATCH "Copyright [^\n]*" KT517_COPYRIGHT "${licence_file}")
    configure_file(app/version.rc.in version.rc @ONLY)
    target_sources(kt517 PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
endif()

include(CPack)
