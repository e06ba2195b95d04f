# The query page (100 results) written and read over the pipe transport,
# beside the pipe's raw round trip of the same bytes and the page's
# in-memory encoding and decoding: build/bin/InstanceRecordsBench
if(benchmark_FOUND AND TARGET KytoInstanceHelper)
  add_executable(InstanceRecordsBench ${CMAKE_CURRENT_LIST_DIR}/InstanceRecordsBench.cpp)
  target_include_directories(InstanceRecordsBench PRIVATE ${CMAKE_SOURCE_DIR}/InstanceHelper/tests)
  target_link_libraries(InstanceRecordsBench PRIVATE KytoInstanceHelper Platform benchmark::benchmark)
endif()
