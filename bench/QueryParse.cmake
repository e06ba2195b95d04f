# The query front on real queries: the page titles of python3.11-doc as typed
# and in operator, phrase, proximity and field variants, preprocessed, lexed
# and parsed, beside Xapian's QueryParser::parse_query on the same requests
# (libxapian-dev, a benchmark-only peer found quietly); then 1 MiB hostile
# queries parsed or refused: build/bin/QueryParseBench [folder]
if(TARGET WemboKeywordIndexEngine)
  add_executable(QueryParseBench ${CMAKE_CURRENT_LIST_DIR}/QueryParseBench.cpp
    ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests/query/QueryCorpus.cpp)
  target_include_directories(QueryParseBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine)
  target_link_libraries(QueryParseBench PRIVATE WemboKeywordIndexEngine Platform)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_QP_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_QP_XAPIAN_FOUND)
    target_link_libraries(QueryParseBench PRIVATE PkgConfig::BENCH_QP_XAPIAN)
    target_compile_definitions(QueryParseBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
