# The soak run (make soak): melovra_soak runs MELOVRA!.EXE headless under a
# storm of key presses for minutes of virtual time and checks it all the
# while. The checks are an object library, which the tests link too for a
# short run inside `make test`. Its objects reach the shell, whose pictures
# come from melovra_embedded_pictures: the shell comes first on the link line,
# as in the program.
set(soak_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(melovra_soak_checks OBJECT
  ${soak_dir}/playback_watch.cpp ${soak_dir}/snapshots.cpp ${soak_dir}/soak.cpp ${soak_dir}/status_check.cpp ${soak_dir}/storm.cpp)
target_include_directories(melovra_soak_checks PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(melovra_soak_checks PUBLIC melovra_core melovra_embedded_pictures)
melovra_warnings(melovra_soak_checks)

add_executable(melovra_soak ${soak_dir}/main.cpp)
target_link_libraries(melovra_soak PRIVATE melovra_core melovra_soak_checks CLI11::CLI11)
melovra_warnings(melovra_soak)
add_dependencies(melovra_soak melovra_exe)

target_link_libraries(melovra_tests PRIVATE melovra_soak_checks)
