# The container's security cache: widening a caller's identities with the
# cached groups that hold them (RetrieveLocalNetworkIDs), over 10,000
# groups of 100 members each: build/bin/SecurityCacheBench. There is no
# peer: no search library of Debian keeps access rights.
if(benchmark_FOUND AND TARGET WemboKeywordIndexEngine)
  add_executable(SecurityCacheBench ${CMAKE_CURRENT_LIST_DIR}/SecurityCacheBench.cpp)
  target_link_libraries(SecurityCacheBench PRIVATE WemboKeywordIndexEngine Platform benchmark::benchmark)
endif()
