# `make uninstall`: removes every file the last `make install` from
# BUILD_DIR put in place (CMake's install manifest of that install,
# install_manifest_Unspecified.txt, under the same DESTDIR), then the folders that install made (install_folders_made.txt)
# where they are left empty, deepest first; a folder that holds anything
# else stays. Run as
#   DESTDIR=... cmake -DBUILD_DIR=build/release -P uninstall_tree.cmake
set(manifest ${BUILD_DIR}/install_manifest_Unspecified.txt)
set(made_file ${BUILD_DIR}/install_folders_made.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "nothing to uninstall: ${manifest} is missing (make install writes it)")
endif()
file(STRINGS ${manifest} files)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed: ${path}")
  endif()
endforeach()
if(EXISTS ${made_file})
  file(STRINGS ${made_file} folders)
  # Deepest first: a folder's path is longer than its parent's.
  list(SORT folders COMPARE STRING ORDER DESCENDING)
  foreach(folder IN LISTS folders)
    set(path "$ENV{DESTDIR}${folder}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
      if(NOT left)
        execute_process(COMMAND rmdir "${path}")
      endif()
    endif()
  endforeach()
endif()
file(REMOVE ${manifest} ${made_file})
