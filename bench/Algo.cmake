# Text algorithms: the did-you-mean distance scoring a 100,000-word
# candidate list, beside a plain Levenshtein baseline.
if(benchmark_FOUND AND TARGET VorskAlgo)
  add_executable(AlgoBench ${CMAKE_CURRENT_LIST_DIR}/AlgoBench.cpp)
  target_link_libraries(AlgoBench PRIVATE VorskAlgo benchmark::benchmark)
endif()
