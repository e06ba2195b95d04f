# The deferred phrase and NEAR checks on the corpus loader's pages (the HTML
# of python3.11-doc, bench/IndexCorpus.h): two- and three-word phrases and
# NEAR/10 for the first 10, 100 and 1000 matches, beside Xapian's OP_PHRASE
# and OP_NEAR on the same terms and positions. Xapian (libxapian-dev) is a
# benchmark-only peer, found quietly:
#   build/bin/PhraseCheckBench [folder of HTML pages]
if(TARGET WemboKeywordIndexEngine)
  add_executable(PhraseCheckBench ${CMAKE_CURRENT_LIST_DIR}/PhraseCheckBench.cpp)
  target_link_libraries(PhraseCheckBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_PHRASE_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_PHRASE_XAPIAN_FOUND)
    target_link_libraries(PhraseCheckBench PRIVATE PkgConfig::BENCH_PHRASE_XAPIAN)
    target_compile_definitions(PhraseCheckBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
