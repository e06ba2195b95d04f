# Query highlighting of whole documents on real pages: the highlighting job
# over the cached copies of the python3.11-doc pages, each with a corpus
# query, beside Xapian's MSet::snippet highlighting the same texts for the
# same queries (libxapian-dev, a benchmark-only peer found quietly):
#   build/bin/HighlightBench [folder of pages] [runs]
if(TARGET WemboKeywordIndexEngine)
  vorsk_add_program(HighlightBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HighlightBench.cpp
    ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests/query/QueryCorpus.cpp
    LINK WemboKeywordIndexEngine VorskParser VorskCharset Platform)
  target_include_directories(HighlightBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_HL_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_HL_XAPIAN_FOUND)
    target_link_libraries(HighlightBench PRIVATE PkgConfig::BENCH_HL_XAPIAN)
    target_compile_definitions(HighlightBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
