# The term and custom-field lexicon of a slice beside Xapian on the words
# of the linux-doc-6.1 pages: additions with a commit every 10,000 words,
# term lookups (term_exists) and size ranges (OP_VALUE_RANGE on
# sortable_serialise values). Xapian (libxapian-dev) is a benchmark-only
# peer, found quietly:
#   build/bin/LexiconBench [pages]
if(TARGET WemboKeywordIndexEngine)
  add_executable(LexiconBench ${CMAKE_CURRENT_LIST_DIR}/LexiconBench.cpp)
  target_link_libraries(LexiconBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_LEXICON_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_LEXICON_XAPIAN_FOUND)
    target_link_libraries(LexiconBench PRIVATE PkgConfig::BENCH_LEXICON_XAPIAN)
    target_compile_definitions(LexiconBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
