# Text logs: lines per second written to a file synchronously (on the
# reporting thread) and through the asynchronous log (queued and written by
# the log's own thread), beside a log that formats and writes nothing.
if(benchmark_FOUND)
  add_executable(LogBench ${CMAKE_CURRENT_LIST_DIR}/LogBench.cpp)
  target_link_libraries(LogBench PRIVATE VorskCore benchmark::benchmark_main)
endif()
