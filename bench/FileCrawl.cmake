# The file crawler's refreshes beside tar and find on the same trees: a
# first refresh (every file read and deflated) and an unchanged one (a walk
# and a look at each file) of the python3.11-doc pages and /usr/share/doc,
# over the in-memory index of the crawlers' tests:
#   build/bin/FileCrawlBench [tree...]
if(TARGET WemboCrawlers)
  add_executable(FileCrawlBench ${CMAKE_CURRENT_LIST_DIR}/FileCrawlBench.cpp
    ${PROJECT_SOURCE_DIR}/Crawlers/tests/support/MemoryIndexDispatcher.cpp)
  target_include_directories(FileCrawlBench PRIVATE ${PROJECT_SOURCE_DIR}/Crawlers/tests)
  target_link_libraries(FileCrawlBench PRIVATE WemboCrawlers)
endif()
