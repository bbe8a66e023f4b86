# The side-by-side benchmark against peer module players (make bench-peers):
# the generator of its three modules. bench/peers/bench_peers.py runs it.
add_executable(melovra_make_modules ${CMAKE_CURRENT_LIST_DIR}/make_modules.cpp)
target_link_libraries(melovra_make_modules PRIVATE melovra_core)
melovra_warnings(melovra_make_modules)
