# The four pictures. Each generator draws a 320x200 paletted PNG from code
# (the title also from legend.txt); `melovra picture` turns it into the RIX3
# record the program embeds, and back into a PNG for the README, so what the
# README shows is what the record holds.
set(PICTURES_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PICTURES_DRAWN_DIR ${PROJECT_BINARY_DIR}/content/drawn)
set(PICTURES_RENDER_DIR ${PROJECT_BINARY_DIR}/content/renders)
file(MAKE_DIRECTORY ${PICTURES_DRAWN_DIR} ${PICTURES_RENDER_DIR})

file(GLOB ART_SOURCES CONFIGURE_DEPENDS ${PICTURES_SOURCE_DIR}/art/*.cpp)
add_library(melovra_art STATIC ${ART_SOURCES})
target_include_directories(melovra_art PUBLIC ${PICTURES_SOURCE_DIR}/art)
target_link_libraries(melovra_art PUBLIC PNG::PNG)
melovra_warnings(melovra_art)
# The generators draw with many samples a pixel; optimised even in a Debug
# build so the sanitized test build stays quick.
target_compile_options(melovra_art PUBLIC -O2)

# One picture: the generator drawn from content/pictures/GENERATOR/*.cpp,
# run with the input files given after it.
set(PICTURE_RECORDS)
function(melovra_picture name generator)
  file(GLOB sources CONFIGURE_DEPENDS ${PICTURES_SOURCE_DIR}/${generator}/*.cpp)
  add_executable(draw_${generator} ${sources})
  target_link_libraries(draw_${generator} PRIVATE melovra_art)
  melovra_warnings(draw_${generator})
  set(drawn ${PICTURES_DRAWN_DIR}/${name}.png)
  set(record ${MELOVRA_CONTENT_DIR}/${name}.RIX)
  set(render ${PICTURES_RENDER_DIR}/${name}.png)
  add_custom_command(
    OUTPUT ${record} ${render}
    COMMAND draw_${generator} ${drawn} ${ARGN}
    COMMAND melovra picture ${drawn} ${record}
    COMMAND melovra picture ${record} ${render}
    DEPENDS draw_${generator} melovra ${ARGN}
    COMMENT "Drawing the ${name} picture"
    VERBATIM)
  set(PICTURE_RECORDS ${PICTURE_RECORDS} ${record} PARENT_SCOPE)
endfunction()

melovra_picture(TITLE title ${PICTURES_SOURCE_DIR}/legend.txt)
target_link_libraries(draw_title PRIVATE melovra_pictures)  # the key legend's drawing
melovra_picture(F7 landscape)
melovra_picture(F8 abstract)
melovra_picture(F10 spheres)
add_custom_target(melovra_picture_records ALL DEPENDS ${PICTURE_RECORDS})
