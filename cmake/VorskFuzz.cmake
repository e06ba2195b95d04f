# Fuzz targets.
#
# A fuzz target is one source defining LLVMFuzzerTestOneInput. It is built
# two ways:
# - in the normal build, with a small driver (VorskBase/tests/support/
#   VorskFuzzDriver.cpp) as one CTest test that any compiler can build: it
#   runs the target over its seed corpus (every file of the CORPUS folder),
#   then over inputs mutated from those seeds for VORSK_FUZZ_SHORT_SECONDS;
# - in a fuzzing build (clang, -DVORSK_FUZZ=ON, see scripts/fuzz.sh), as a
#   libFuzzer program with coverage feedback and the address and
#   undefined-behaviour sanitizers: a second build of every library, which
#   scripts/fuzz.sh makes and runs apart from the tests.
#
# vorsk_add_fuzzer(<name> SOURCES ... LINK ... [CORPUS <folder>])

if(VORSK_FUZZ)
  add_custom_target(vorsk_fuzzers)
endif()
set(VORSK_FUZZ_SHORT_SECONDS 3 CACHE STRING
    "Seconds of mutated inputs each fuzz target's test runs in the normal build (0: its seeds only)")
# A fixed seed keeps a test run's mutations the same from run to run, so a
# failure in CI is the same failure here; 0 draws a new seed each run (printed).
set(VORSK_FUZZ_SHORT_SEED 1 CACHE STRING
    "Seed of the mutations a fuzz target's test runs in the normal build (0: a random seed each run)")

function(vorsk_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LINK" ${ARGN})
  if(ARG_CORPUS)
    get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  else()
    set(corpus "")
  endif()
  if(VORSK_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    add_dependencies(vorsk_fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY VORSK_FUZZER_LIST "${name} ${corpus}")
  elseif(VORSK_BUILD_TESTS)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} VorskFuzzDriver)
    if(VORSK_TEST_COMPILE_OPTIONS)
      target_compile_options(${name} PRIVATE ${VORSK_TEST_COMPILE_OPTIONS})
    endif()
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${VORSK_FUZZ_SHORT_SECONDS}
                                      -seed=${VORSK_FUZZ_SHORT_SEED} ${corpus})
    set_tests_properties(${name} PROPERTIES LABELS fuzz-regression)
  endif()
endfunction()

# Writes build/fuzzers.txt: one "<program> <corpus folder>" line per target.
function(vorsk_write_fuzzer_list)
  if(VORSK_FUZZ)
    get_property(fuzzers GLOBAL PROPERTY VORSK_FUZZER_LIST)
    list(JOIN fuzzers "\n" content)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${content}\n")
  endif()
endfunction()

# vorsk_check_fuzz_compile(<target> <source>...)
# Names sources of <target> that compute tables while compiling. clang bounds
# the evaluation of one constant far tighter than GCC (about a million steps,
# -fconstexpr-steps), so a table that GCC computes may stop the fuzzing
# build, which the tests do not make. A test of the normal build therefore
# compiles these sources with clang++ and the fuzzing build's options
# (scripts/check-fuzz-compile.sh; skipped when clang++ is not installed).
function(vorsk_check_fuzz_compile target)
  if(NOT VORSK_BUILD_TESTS)
    return()
  endif()
  set(sources "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND sources ${path})
  endforeach()
  # -O0 -gline-tables-only are scripts/fuzz.sh's default flags.
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  add_test(NAME FuzzCompile.${target}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-fuzz-compile.sh ${sources} --
                   -std=c++20 -fPIC -Wall -Wextra -O0 -gline-tables-only ${VORSK_FUZZ_COMPILE_OPTIONS}
                   "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
                   "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
           COMMAND_EXPAND_LISTS)
  set_tests_properties(FuzzCompile.${target} PROPERTIES SKIP_RETURN_CODE 77 LABELS fuzz-compile)
endfunction()
