# The native half of the web build: melovra_embed_font, which hands the web
# build the console font of this machine, and melovra_web_inputs, everything
# the web build takes from this folder (the tool, the font and picture
# helpers, the tunes and the picture records). The web build itself is configured on its own
# with emscripten (src/host/web/CMakeLists.txt, `make web`).
add_executable(melovra_embed_font ${CMAKE_CURRENT_LIST_DIR}/embed_font.cpp)
target_link_libraries(melovra_embed_font PRIVATE melovra_core)

add_custom_target(melovra_web_inputs DEPENDS melovra melovra_embed_font melovra_embed_pictures melovra_tunes
                                               melovra_picture_records)
