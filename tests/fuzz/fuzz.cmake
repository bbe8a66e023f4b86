# libFuzzer targets (clang only): cmake -DMELOVRA_FUZZ=ON with CXX=clang++.
# Each target is one binary; `make fuzz` runs them all for FUZZ_SECONDS.
set(MELOVRA_FUZZ_TARGETS tune mod_import archive picture settings)
add_library(melovra_fuzz_targets STATIC ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_targets.cpp)
target_include_directories(melovra_fuzz_targets PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(melovra_fuzz_targets PUBLIC melovra_core)
foreach(target ${MELOVRA_FUZZ_TARGETS})
  add_executable(fuzz_${target} ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_main.cpp)
  target_compile_definitions(fuzz_${target} PRIVATE MELOVRA_FUZZ_TARGET="${target}")
  target_link_libraries(fuzz_${target} PRIVATE melovra_fuzz_targets)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()
add_executable(melovra_fuzz_seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_seeds.cpp)
target_link_libraries(melovra_fuzz_seeds PRIVATE melovra_core)
