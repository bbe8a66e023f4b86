# `make install` and `make deb`: the command in bin/, the disk in lib/melovra/
# with its launcher melovra-disk in bin/, the README, a man page generated
# from the command's --help, a desktop entry and an icon cut from the title
# picture. CMAKE_INSTALL_PREFIX and DESTDIR are honoured; the Debian package
# (CPack) installs the same files under /usr.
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
set(MELOVRA_ICON ${PACKAGING_BUILD_DIR}/melovra.png)
set(MELOVRA_MAN_PAGE ${PACKAGING_BUILD_DIR}/melovra.1)
add_custom_command(OUTPUT ${MELOVRA_ICON}
  COMMAND make_icon ${PICTURES_RENDER_DIR}/TITLE.png ${MELOVRA_ICON}
  DEPENDS make_icon melovra_pictures ${PICTURES_RENDER_DIR}/TITLE.png
  COMMENT "Cutting the icon from the title picture"
  VERBATIM)
add_custom_command(OUTPUT ${MELOVRA_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:melovra> -DOUT=${MELOVRA_MAN_PAGE} -P ${PACKAGING_DIR}/man_page.cmake
  DEPENDS melovra ${PACKAGING_DIR}/man_page.cmake
  COMMENT "Writing the man page from melovra --help"
  VERBATIM)
add_custom_target(melovra_install_files ALL DEPENDS ${MELOVRA_ICON} ${MELOVRA_MAN_PAGE})

install(TARGETS melovra RUNTIME DESTINATION bin)
install(PROGRAMS ${PACKAGING_BUILD_DIR}/melovra-disk DESTINATION bin)
install(PROGRAMS ${MELOVRA_EXE} DESTINATION lib/melovra)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/melovra)
install(FILES ${MELOVRA_MAN_PAGE} DESTINATION share/man/man1)
install(FILES ${PACKAGING_DIR}/melovra.desktop DESTINATION share/applications)
install(FILES ${MELOVRA_ICON} DESTINATION share/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME melovra)
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 1.0.0)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music disk: six tracker tunes, four pictures, and a player for them")
set(CPACK_PACKAGE_DESCRIPTION "MELOVRA plays six tracker tunes through a software mixer and a Sound Blaster\non a small virtual PC, shows four pictures with interlaced wipes and\nanswers ten keys (melovra-disk). The melovra command plays, renders,\ninspects, packs and converts its tunes and pictures.")
set(CPACK_PACKAGE_CONTACT "MELOVRA developers <melovra@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the binaries' libraries
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)  # cpack -B chooses another
# Only the command is stripped: the disk's tunes are an archive appended to
# its executable, which strip would cut off.
set(CPACK_STRIP_FILES bin/melovra)
include(CPack)
