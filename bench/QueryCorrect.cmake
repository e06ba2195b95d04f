# Did-you-mean on whole queries: three-word queries of the corpus loader's
# documents (python3.11-doc, or the folder given) with a codespell
# misspelling of a frequent word put in, corrected by the query corrector
# over the word-corrector lexicon filled with the documents' word counts,
# beside Xapian's corrected query string (FLAG_SPELLING_CORRECTION) over a
# spelling table of the same counts (libxapian-dev, a benchmark-only peer
# found quietly): build/bin/QueryCorrectBench [pages] [folder]
if(TARGET WemboKeywordIndexEngine)
  add_executable(QueryCorrectBench ${CMAKE_CURRENT_LIST_DIR}/QueryCorrectBench.cpp)
  target_include_directories(QueryCorrectBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests)
  target_link_libraries(QueryCorrectBench PRIVATE WemboKeywordIndexEngine Platform VorskParser VorskCharset)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_QC_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_QC_XAPIAN_FOUND)
    target_link_libraries(QueryCorrectBench PRIVATE PkgConfig::BENCH_QC_XAPIAN)
    target_compile_definitions(QueryCorrectBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
