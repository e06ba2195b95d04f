# The address filter beside the C library: the decisions of a 20-pattern
# filter (regular expressions and wildcards) over the paths of the installed
# packages, as file URIs, in decisions per second, with glibc's regexec and
# fnmatch deciding the same filter: build/bin/AddressFilterBench [rounds].
if(TARGET WemboTolvan)
  add_executable(AddressFilterBench ${CMAKE_CURRENT_LIST_DIR}/AddressFilterBench.cpp)
  target_include_directories(AddressFilterBench PRIVATE ${PROJECT_SOURCE_DIR}/Tolvan/tests)
  target_link_libraries(AddressFilterBench PRIVATE WemboTolvan)
endif()
