# The pipe transport beside a raw Unix-socket echo: round trips and MB/s
# for 1 KiB and 1 MiB messages: build/bin/PipeBench
if(benchmark_FOUND AND TARGET VorskWindows)
  add_executable(PipeBench ${CMAKE_CURRENT_LIST_DIR}/PipeBench.cpp)
  target_link_libraries(PipeBench PRIVATE VorskWindows Platform benchmark::benchmark)
endif()
