# The near-duplicate filter of a results page: the bags of the documents
# kept filed by shingle (VorskAlgo::ShingleBagIndex) beside the walk over
# every kept bag, on text files as the conversion makes their bags.
if(TARGET VorskAlgo AND TARGET Platform)
  add_executable(DuplicateFilterBench ${CMAKE_CURRENT_LIST_DIR}/DuplicateFilterBench.cpp)
  target_link_libraries(DuplicateFilterBench PRIVATE VorskAlgo VorskBase Platform)
endif()
