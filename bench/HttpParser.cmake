# The HTTP response reader (header, chunked bodies) beside the http-parser
# library, over the python3.11-doc pages served as responses:
# build/bin/HttpParserBench (the peer's rows need libhttp-parser-dev).
if(benchmark_FOUND AND TARGET VorskNetworkProtocol)
  add_executable(HttpParserBench ${CMAKE_CURRENT_LIST_DIR}/HttpParserBench.cpp)
  target_link_libraries(HttpParserBench PRIVATE VorskNetworkProtocol benchmark::benchmark)
  find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h)
  find_library(HTTP_PARSER_LIBRARY http_parser)
  if(HTTP_PARSER_INCLUDE_DIR AND HTTP_PARSER_LIBRARY)
    target_compile_definitions(HttpParserBench PRIVATE VORSK_BENCH_HTTP_PARSER=1)
    target_include_directories(HttpParserBench PRIVATE ${HTTP_PARSER_INCLUDE_DIR})
    target_link_libraries(HttpParserBench PRIVATE ${HTTP_PARSER_LIBRARY})
  endif()
endif()
