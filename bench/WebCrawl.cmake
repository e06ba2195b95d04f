# Pages to searchable over HTTP: the web crawler crawling the Python
# documentation that lighttpd serves on loopback into a real index (the
# command dispatcher, the conversion module, one slice), beside wget -r -np
# on the same start page, in one run:
#   build/bin/WebCrawlBench [--workers W] [--converters C] [--runs N]
# (needs lighttpd and python3.11-doc; the peer's row needs wget, found at
# run time).
if(benchmark_FOUND AND TARGET WemboCrawlers AND TARGET KytoFileDocuments)
  add_executable(WebCrawlBench ${CMAKE_CURRENT_LIST_DIR}/WebCrawlBench.cpp
    ${PROJECT_SOURCE_DIR}/Crawlers/tests/support/MemoryIndexDispatcher.cpp)
  target_include_directories(WebCrawlBench PRIVATE ${PROJECT_SOURCE_DIR}/Crawlers/tests)
  target_link_libraries(WebCrawlBench PRIVATE WemboCrawlers KytoFileDocuments benchmark::benchmark)
  add_dependencies(WebCrawlBench KytoConverter)
endif()
