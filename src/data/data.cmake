# The four pictures of the program image (src/data/pictures.h), compiled into
# melovra_embedded_pictures, which only the program and the tests link: the
# `melovra picture` tool that makes the records links the folders' libraries
# alone.
#
# The records come from content/pictures (target melovra_picture_records, files in
# MELOVRA_CONTENT_DIR); without it the build makes stand-in pictures with
# `melovra picture --stand-in`, so the program always builds.
include(${CMAKE_CURRENT_LIST_DIR}/picture_names.cmake)  # MELOVRA_PICTURE_NAMES
set(picture_files "")
if(TARGET melovra_picture_records)
  foreach(name IN LISTS MELOVRA_PICTURE_NAMES)
    list(APPEND picture_files ${MELOVRA_CONTENT_DIR}/${name}.RIX)
  endforeach()
  set(picture_maker melovra_picture_records)
else()
  set(stand_in_dir ${PROJECT_BINARY_DIR}/stand-in-pictures)
  file(MAKE_DIRECTORY ${stand_in_dir})
  set(scene 0)
  foreach(name IN LISTS MELOVRA_PICTURE_NAMES)
    add_custom_command(OUTPUT ${stand_in_dir}/${name}.RIX
      COMMAND melovra picture --stand-in ${scene} ${stand_in_dir}/${name}.RIX
      DEPENDS melovra
      COMMENT "Stand-in picture ${name}.RIX"
      VERBATIM)
    list(APPEND picture_files ${stand_in_dir}/${name}.RIX)
    math(EXPR scene "${scene} + 1")
  endforeach()
  set(picture_maker melovra)
endif()

# The records in the program's picture block, written as C++ source by
# melovra_embed_pictures (tools/build), which the web build runs too.
add_executable(melovra_embed_pictures ${PROJECT_SOURCE_DIR}/tools/build/embed_pictures.cpp)
target_link_libraries(melovra_embed_pictures PRIVATE melovra_core)
melovra_warnings(melovra_embed_pictures)
set(embedded_pictures_source ${PROJECT_BINARY_DIR}/generated/embedded_pictures.cpp)
add_custom_command(OUTPUT ${embedded_pictures_source}
  COMMAND melovra_embed_pictures ${embedded_pictures_source} ${picture_files}
  DEPENDS ${picture_files} ${picture_maker} melovra_embed_pictures
  COMMENT "Embedding the four pictures"
  VERBATIM)
add_library(melovra_embedded_pictures STATIC ${embedded_pictures_source})
target_link_libraries(melovra_embedded_pictures PUBLIC melovra_data)
melovra_warnings(melovra_embedded_pictures)
target_link_libraries(melovra_program PRIVATE melovra_embedded_pictures)
