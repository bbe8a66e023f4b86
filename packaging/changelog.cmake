# Writes the package's changelog (changelog.gz in the doc folder, the name a
# native Debian package uses): one entry for VERSION, dated by the source,
# never by the build, so the same tree gives the same bytes: SOURCE_DATE_EPOCH
# when set, else the date of the git commit of SOURCE_DIR, else the date of
# its CMakeLists.txt (an unpacked release). Run by every build as
#   cmake -DVERSION=1.0.0 -DMAINTAINER="Name <address>" -DSOURCE_DIR=. -DGIT_EXECUTABLE=git -DOUT=changelog.gz -P changelog.cmake
# and rewritten only when its text changes.
include(${CMAKE_CURRENT_LIST_DIR}/doc_helpers.cmake)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
set(date_format "%a, %d %b %Y %H:%M:%S +0000")  # RFC 5322, as dpkg-parsechangelog reads it
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP date "${date_format}" UTC)  # from SOURCE_DATE_EPOCH
else()
  file(TIMESTAMP ${SOURCE_DIR}/CMakeLists.txt date "${date_format}" UTC)
endif()

set(text "melovra (${VERSION}) unstable; urgency=medium\n\n")
string(APPEND text "  * MELOVRA ${VERSION}: the music disk (melovra-disk) and the melovra command.\n\n")
string(APPEND text " -- ${MAINTAINER}  ${date}\n")
if(EXISTS "${OUT}.source")
  file(READ "${OUT}.source" old)
endif()
if(NOT old STREQUAL text OR NOT EXISTS ${OUT})
  write_gzipped(${OUT} "${text}")
  file(WRITE "${OUT}.source" "${text}")
endif()
