# Elias delta posting lists (values/s and bits per value on posting gaps of
# rare, common and frequent terms) and random reads of a seekable
# block-compressed stream: build/bin/CompressionBench
if(benchmark_FOUND AND TARGET VorskCompression)
  add_executable(CompressionBench ${CMAKE_CURRENT_LIST_DIR}/CompressionBench.cpp)
  target_link_libraries(CompressionBench PRIVATE VorskCompression VorskCore benchmark::benchmark)
endif()
