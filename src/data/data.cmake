# The four pictures of the program image (src/data/pictures.h), compiled into
# melovra_data, which only the program and the tests link: the `melovra
# picture` tool that makes the records links melovra_core alone.
#
# The records come from content/pictures (target melovra_pictures, files in
# MELOVRA_CONTENT_DIR); without it the build makes stand-in pictures with
# `melovra picture --stand-in`, so the program always builds.
include(${CMAKE_CURRENT_LIST_DIR}/picture_names.cmake)  # MELOVRA_PICTURE_NAMES
set(picture_files "")
if(TARGET melovra_pictures)
  foreach(name IN LISTS MELOVRA_PICTURE_NAMES)
    list(APPEND picture_files ${MELOVRA_CONTENT_DIR}/${name}.RIX)
  endforeach()
  set(picture_maker melovra_pictures)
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

set(embedded_pictures_source ${PROJECT_BINARY_DIR}/generated/embedded_pictures.cpp)
string(REPLACE ";" "|" picture_file_arg "${picture_files}")
add_custom_command(OUTPUT ${embedded_pictures_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${embedded_pictures_source} -DPICTURES=${picture_file_arg}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_pictures.cmake
  DEPENDS ${picture_files} ${picture_maker} ${CMAKE_CURRENT_LIST_DIR}/embed_pictures.cmake
  COMMENT "Embedding the four pictures"
  VERBATIM)
add_library(melovra_data STATIC ${embedded_pictures_source})
target_link_libraries(melovra_data PUBLIC melovra_core)

target_link_libraries(melovra_tests PRIVATE melovra_data)
if(TARGET melovra_program)
  target_link_libraries(melovra_program PRIVATE melovra_data)
endif()
