# The HTML highlighting callback on real pages beside a highlighter built on
# libxml2 (parse into a tree, find the query words in its text nodes, write
# the page back):
#   build/bin/HighlighterBench [folder of pages, default the Python 3.11 documentation] [runs]
# libxml2 is a benchmark-only peer: without it the bench measures the
# callback and the tokenizer alone.
if(TARGET WemboKeywordIndexEngine)
  vorsk_add_program(HighlighterBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HighlighterBench.cpp
    LINK WemboKeywordIndexEngine VorskParser)
  find_package(LibXml2 QUIET)
  if(TARGET LibXml2::LibXml2)
    target_link_libraries(HighlighterBench PRIVATE LibXml2::LibXml2)
    target_compile_definitions(HighlighterBench PRIVATE VORSK_BENCH_WITH_LIBXML2)
  endif()
endif()
