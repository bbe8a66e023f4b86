# Every benchmark is started by `make test`, so none can rot unseen between
# the runs that quote it: each script under bench/ with --help (which imports
# everything it uses and builds its options), and the benchmark program with
# each benchmark once, briefly. Scripts run on Debian's python3, whose
# packages (selenium for the page) they use, as the Makefile runs them.
file(GLOB_RECURSE bench_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.py)
foreach(script IN LISTS bench_scripts)
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/bench ${script})
  add_test(NAME Bench.ScriptStarts.${name} COMMAND /usr/bin/python3 ${script} --help)
  set_tests_properties(Bench.ScriptStarts.${name} PROPERTIES TIMEOUT 60)
endforeach()
add_test(NAME Bench.EveryBenchmarkRunsOnce COMMAND melovra_bench --benchmark_min_time=0.001)
set_tests_properties(Bench.EveryBenchmarkRunsOnce PROPERTIES TIMEOUT 120)
