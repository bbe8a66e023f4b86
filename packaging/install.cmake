# `make install` and `make deb`: the command in bin/, the disk in lib/melovra/
# with its launcher melovra-disk in bin/, the README with the pages of docs/,
# the copyright and a changelog, man pages generated from the command's and the disk's --help, a
# desktop entry and an icon cut from the title picture. CMAKE_INSTALL_PREFIX
# and DESTDIR are honoured; the Debian package (CPack) installs the same files
# under /usr, and lintian's overrides for the package besides.
if(NOT TARGET melovra_exe)
  return()
endif()

set(PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PACKAGING_BUILD_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${PACKAGING_BUILD_DIR})

# The launcher finds the disk relative to itself, so the installed tree can
# be moved (DESTDIR, another prefix) and still run.
set(MELOVRA_DISK_FROM_BIN ../lib/melovra)
configure_file(${PACKAGING_DIR}/melovra-disk.in ${PACKAGING_BUILD_DIR}/melovra-disk @ONLY)

add_executable(make_icon ${PACKAGING_DIR}/make_icon.cpp)
target_link_libraries(make_icon PRIVATE melovra_core)
# The maintainer's address is a placeholder on a reserved domain: set it
# before the package goes anywhere.
set(MELOVRA_MAINTAINER "The MELOVRA developers (placeholder address) <melovra@example.org>")
# The copyright file in Debian's machine-readable form, with the two licences'
# texts taken from LICENSE and content/LICENSE: each from the line BEGIN
# up to the line before END (or the end of the file), indented by a space,
# a blank line written as " .".
function(melovra_licence_text out file begin end)
  file(READ ${file} text)
  string(FIND "${text}" "${begin}" from)
  if(from EQUAL -1)
    message(FATAL_ERROR "${file} has no line ${begin}")
  endif()
  string(SUBSTRING "${text}" ${from} -1 text)
  if(end)
    string(FIND "${text}" "${end}" to)
    string(SUBSTRING "${text}" 0 ${to} text)
  endif()
  string(STRIP "${text}" text)
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
melovra_licence_text(MELOVRA_EXPAT_TEXT ${PROJECT_SOURCE_DIR}/LICENSE "Permission is hereby granted" "\nThe content,")
melovra_licence_text(MELOVRA_CC_BY_TEXT ${PROJECT_SOURCE_DIR}/content/LICENSE "Attribution 4.0 International\n" "")
configure_file(${PACKAGING_DIR}/copyright.in ${PACKAGING_BUILD_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/content/LICENSE)

set(MELOVRA_ICON ${PACKAGING_BUILD_DIR}/melovra.png)
set(MELOVRA_MAN_PAGE ${PACKAGING_BUILD_DIR}/melovra.1.gz)
set(MELOVRA_DISK_MAN_PAGE ${PACKAGING_BUILD_DIR}/melovra-disk.1.gz)
set(MELOVRA_CHANGELOG ${PACKAGING_BUILD_DIR}/changelog.gz)
add_custom_command(OUTPUT ${MELOVRA_ICON}
  COMMAND make_icon ${PICTURES_RENDER_DIR}/TITLE.png ${MELOVRA_ICON}
  DEPENDS make_icon ${PICTURES_RENDER_DIR}/TITLE.png
  COMMENT "Cutting the icon from the title picture"
  VERBATIM)
add_custom_command(OUTPUT ${MELOVRA_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:melovra> -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DGIT_EXECUTABLE=${GIT_EXECUTABLE} -DOUT=${MELOVRA_MAN_PAGE} -P ${PACKAGING_DIR}/man_page.cmake
  DEPENDS melovra ${PACKAGING_DIR}/man_page.cmake ${PACKAGING_DIR}/doc_helpers.cmake ${PACKAGING_DIR}/melovra-examples.1
  COMMENT "Writing the man page from melovra --help"
  VERBATIM)
add_custom_command(OUTPUT ${MELOVRA_DISK_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${MELOVRA_EXE} -DTEMPLATE=${PACKAGING_DIR}/melovra-disk.1.in
          -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
          -DOUT=${MELOVRA_DISK_MAN_PAGE} -P ${PACKAGING_DIR}/disk_man_page.cmake
  DEPENDS melovra_exe ${MELOVRA_EXE} ${PACKAGING_DIR}/melovra-disk.1.in ${PACKAGING_DIR}/disk_man_page.cmake
          ${PACKAGING_DIR}/doc_helpers.cmake
  COMMENT "Writing the man page of melovra-disk from MELOVRA!.EXE --help"
  VERBATIM)
# Looked at again by every build, as the version text is: its date is the
# commit's.
add_custom_target(melovra_changelog
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${MELOVRA_MAINTAINER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DGIT_EXECUTABLE=${GIT_EXECUTABLE} -DOUT=${MELOVRA_CHANGELOG} -P ${PACKAGING_DIR}/changelog.cmake
  BYPRODUCTS ${MELOVRA_CHANGELOG}
  VERBATIM)
# The disk as installed: the program stripped of its debugging sections (and
# the compiler's notes) before the tunes are appended, which strip after
# packing would cut off. The build's own MELOVRA!.EXE keeps them.
set(MELOVRA_STRIPPED_PROGRAM ${PACKAGING_BUILD_DIR}/melovra_program)
set(MELOVRA_INSTALLED_EXE ${PACKAGING_BUILD_DIR}/disk/MELOVRA!.EXE)
file(MAKE_DIRECTORY ${PACKAGING_BUILD_DIR}/disk)
add_custom_command(OUTPUT ${MELOVRA_STRIPPED_PROGRAM}
  COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
          -o ${MELOVRA_STRIPPED_PROGRAM} $<TARGET_FILE:melovra_program>
  DEPENDS melovra_program
  COMMENT "Stripping the program for installing"
  VERBATIM)
melovra_pack_disk(${MELOVRA_INSTALLED_EXE} ${MELOVRA_STRIPPED_PROGRAM} ${MELOVRA_STRIPPED_PROGRAM})
add_custom_target(melovra_install_files ALL DEPENDS ${MELOVRA_ICON} ${MELOVRA_MAN_PAGE} ${MELOVRA_DISK_MAN_PAGE}
                                                   ${MELOVRA_INSTALLED_EXE})
add_dependencies(melovra_install_files melovra_changelog)

install(TARGETS melovra RUNTIME DESTINATION bin)
# A stripped install (the package, cmake --install --strip) also drops the
# compiler's .comment and .note sections from the command, as Debian's own
# packages are stripped.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/melovra\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(PROGRAMS ${PACKAGING_BUILD_DIR}/melovra-disk DESTINATION bin)
install(PROGRAMS ${MELOVRA_INSTALLED_EXE} DESTINATION lib/melovra)
# The web page (`make web` builds it) in share/melovra/web, where `melovra
# disk` finds the page it writes a disk's page from. Installed when built;
# without it the command asks for --page.
set(MELOVRA_WEB_PAGE_DIR ${PROJECT_SOURCE_DIR}/build/web CACHE PATH "the built web page that make install puts in share/melovra/web")
install(CODE "if(EXISTS \"${MELOVRA_WEB_PAGE_DIR}/melovra-core.wasm\")
  file(GLOB page LIST_DIRECTORIES false \"${MELOVRA_WEB_PAGE_DIR}/*\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/melovra/web\" TYPE FILE FILES \${page})
else()
  message(STATUS \"No web page in ${MELOVRA_WEB_PAGE_DIR} (make web builds it): melovra disk will need --page\")
endif()")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PACKAGING_BUILD_DIR}/copyright ${MELOVRA_CHANGELOG}
        DESTINATION share/doc/melovra)
# The README's links lead into docs/ (its pages and screenshots): installed
# beside it, they lead there too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/melovra/docs)
install(FILES ${MELOVRA_MAN_PAGE} ${MELOVRA_DISK_MAN_PAGE} DESTINATION share/man/man1)
install(FILES ${PACKAGING_DIR}/melovra.desktop DESTINATION share/applications)
install(FILES ${MELOVRA_ICON} DESTINATION share/icons/hicolor/256x256/apps)
# Every folder the rules above install into, for `make install`
# (install_tree.cmake), which notes those it makes so that `make uninstall`
# can remove them again.
file(WRITE ${PACKAGING_BUILD_DIR}/install_folders.txt
  "bin\nlib/melovra\nshare/melovra/web\nshare/doc/melovra/docs/screenshots\nshare/man/man1\nshare/applications\nshare/icons/hicolor/256x256/apps\n")
# What lintian reports of the package on purpose, with the reasons: only in
# the package (component deb, which a plain install leaves out).
install(FILES ${PACKAGING_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME melovra
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME melovra)
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 1.0.0)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music disk: six tracker tunes, four pictures, and a player for them")
set(CPACK_PACKAGE_DESCRIPTION "MELOVRA plays six tracker tunes through a software mixer and a Sound Blaster\non a small virtual PC, shows four pictures with interlaced wipes and\nanswers ten keys (melovra-disk). The melovra command plays, renders,\ninspects, packs and converts its tunes and pictures.")
set(CPACK_PACKAGE_CONTACT ${MELOVRA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the binaries' libraries
# melovra opens libsndfile (FLAC, Ogg, Opus, MP3) and libsoxr (resampling)
# only when a render first needs them (tools/libraries_on_demand.cpp), which
# dpkg-shlibdeps cannot see; the Depends it reads from the binaries follow.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1, libsoxr0")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)  # cpack -B chooses another
# One package of everything a plain install installs, and component deb.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/" "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
# Only the command is stripped here: the disk was stripped before its tunes
# were appended to it.
set(CPACK_STRIP_FILES bin/melovra)
include(CPack)
