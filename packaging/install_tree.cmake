# `make install`: the build's install rules under PREFIX (DESTDIR honoured),
# stripped as the Debian package is, so both install the same files. Before
# installing it notes which of the install's folders do not exist yet, so
# that `make uninstall` (uninstall_tree.cmake) can remove them again once
# they are empty. Run as
#   DESTDIR=... cmake -DBUILD_DIR=build/release -DPREFIX=/usr/local -P install_tree.cmake
foreach(var BUILD_DIR PREFIX)
  if(NOT ${var})
    message(FATAL_ERROR "set ${var}")
  endif()
endforeach()
file(STRINGS ${BUILD_DIR}/packaging/install_folders.txt folders)
set(made_file ${BUILD_DIR}/install_folders_made.txt)
set(made "")
if(EXISTS ${made_file})
  file(STRINGS ${made_file} made)  # an install before this one made these
endif()
foreach(folder IN LISTS folders)
  set(path "${PREFIX}/${folder}")
  while(NOT EXISTS "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "/" AND NOT path STREQUAL "")
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
string(REPLACE ";" "\n" text "${made}")
file(WRITE ${made_file} "${text}\n")
# The plain install's rules are those of the default component (the package
# adds component deb); installed by that name, CMake lists the files in
# install_manifest_Unspecified.txt, which `make deb` leaves alone (it writes
# install_manifest.txt).
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --strip --component Unspecified
                COMMAND_ERROR_IS_FATAL ANY)
