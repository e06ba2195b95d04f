# The tolerant HTML document parser: an ordinary page and hostile pages
# (unclosed quotes and comments, thousands of nested or mis-nested tags,
# tag fragments in titles and meta tags) at growing sizes; each kind keeps
# its throughput as the page grows when parsing stays linear, and its tree
# grows linearly in nodes and memory.
if(benchmark_FOUND AND TARGET VorskParser)
  add_executable(HtmlParserBench ${CMAKE_CURRENT_LIST_DIR}/HtmlParserBench.cpp)
  target_link_libraries(HtmlParserBench PRIVATE VorskParser benchmark::benchmark)
endif()

# The digests of the trees of real pages (/usr/share/doc by default), to
# compare before and after a change to the parser: build/bin/HtmlTreeDigest.
if(TARGET VorskParser)
  add_executable(HtmlTreeDigest ${CMAKE_CURRENT_LIST_DIR}/HtmlTreeDigest.cpp)
  target_link_libraries(HtmlTreeDigest PRIVATE VorskParser)
endif()
