# Calls per second of an automation object's method from JavaScript, through
# the script host's bridge, beside a plain duktape C function in the same
# engine: build/bin/ScriptBench [calls] [runs]
find_path(SCRIPT_BENCH_DUKTAPE_INCLUDE duktape.h)
find_library(SCRIPT_BENCH_DUKTAPE duktape)
if(SCRIPT_BENCH_DUKTAPE_INCLUDE AND SCRIPT_BENCH_DUKTAPE)
  vorsk_add_program(ScriptBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptBench.cpp LINK VorskCOMHelper)
  target_include_directories(ScriptBench PRIVATE ${SCRIPT_BENCH_DUKTAPE_INCLUDE})
  target_link_libraries(ScriptBench PRIVATE ${SCRIPT_BENCH_DUKTAPE})
endif()
