# The six tunes and four pictures are made by the build from the sources in
# content/; nothing binary is committed. Each half defines its own targets.
set(MELOVRA_CONTENT_DIR ${PROJECT_BINARY_DIR}/content)
file(MAKE_DIRECTORY ${MELOVRA_CONTENT_DIR})
include(${PROJECT_SOURCE_DIR}/content/tunes/tunes.cmake OPTIONAL)        # target melovra_tunes: the six .QSX
include(${PROJECT_SOURCE_DIR}/content/pictures/pictures.cmake OPTIONAL)  # target melovra_picture_records: TITLE/F7/F8/F10.RIX
