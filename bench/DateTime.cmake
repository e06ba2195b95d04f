# Date parsing and formatting: free-form texts run the date text grammar
# before they are read, explicit formats do not.
if(benchmark_FOUND)
  add_executable(DateTimeBench ${CMAKE_CURRENT_LIST_DIR}/DateTimeBench.cpp)
  target_link_libraries(DateTimeBench PRIVATE VorskCore benchmark::benchmark_main)
endif()
