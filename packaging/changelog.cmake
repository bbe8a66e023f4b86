# Writes the package's changelog (changelog.gz in the doc folder, the name a
# native Debian package uses): one entry for VERSION, dated by the source
# (source_date of doc_helpers.cmake). Run by every build as
#   cmake -DVERSION=1.0.0 -DMAINTAINER="Name <address>" -DSOURCE_DIR=. -DGIT_EXECUTABLE=git -DOUT=changelog.gz -P changelog.cmake
# and rewritten only when its text changes.
include(${CMAKE_CURRENT_LIST_DIR}/doc_helpers.cmake)

source_date(date "%a, %d %b %Y %H:%M:%S +0000")  # RFC 5322, as dpkg-parsechangelog reads it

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
