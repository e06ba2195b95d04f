# The container's side of a query over slices that answer at once from
# prepared lists (1000 results each, as many as the default maximum asks
# of every slice): the fan-out on the query pool, the merge in job order,
# the near-duplicate filter across slices, the ordered page; beside the
# same slices called one after the other on the calling thread with a plain
# stable sort. No Debian search library fans a query out over slices of
# its own, so the sequential merge is the baseline:
# build/bin/ContainerQueryBench [--benchmark_filter=...]
if(benchmark_FOUND AND TARGET WemboKeywordIndexEngine)
  add_executable(ContainerQueryBench ${CMAKE_CURRENT_LIST_DIR}/ContainerQueryBench.cpp)
  target_link_libraries(ContainerQueryBench PRIVATE WemboKeywordIndexEngine Platform benchmark::benchmark)
  target_include_directories(ContainerQueryBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests)
endif()
