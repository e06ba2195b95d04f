# The tolerant HTML document parser: an ordinary page and hostile pages
# (unclosed quotes and comments, thousands of nested or mis-nested tags,
# tag fragments in titles and meta tags) at growing sizes; each kind keeps
# its throughput as the page grows when parsing stays linear.
if(benchmark_FOUND AND TARGET VorskParser)
  add_executable(HtmlParserBench ${CMAKE_CURRENT_LIST_DIR}/HtmlParserBench.cpp)
  target_link_libraries(HtmlParserBench PRIVATE VorskParser benchmark::benchmark_main)
endif()
