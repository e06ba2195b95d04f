# The web crawler crawling the Python documentation that lighttpd serves on
# loopback, with 1 and 4 workers, beside wget and httrack on the same start
# page: build/bin/WebCrawlBench (needs lighttpd and python3.11-doc; the
# peers' rows need wget and httrack, found at run time).
if(benchmark_FOUND AND TARGET WemboCrawlers)
  add_executable(WebCrawlBench ${CMAKE_CURRENT_LIST_DIR}/WebCrawlBench.cpp
    ${PROJECT_SOURCE_DIR}/Crawlers/tests/support/MemoryIndexDispatcher.cpp)
  target_include_directories(WebCrawlBench PRIVATE ${PROJECT_SOURCE_DIR}/Crawlers/tests)
  target_link_libraries(WebCrawlBench PRIVATE WemboCrawlers benchmark::benchmark)
endif()
