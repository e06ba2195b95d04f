# The desktop component library's value list: appending, sorted insertion and
# binary search of 32-bit integers, beside std::vector (+ std::lower_bound)
# and std::set.
if(benchmark_FOUND AND TARGET Pavex)
  add_executable(PavexListBench ${CMAKE_CURRENT_LIST_DIR}/PavexListBench.cpp)
  target_link_libraries(PavexListBench PRIVATE Pavex benchmark::benchmark)
endif()
