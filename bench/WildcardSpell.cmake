# Wildcard expansion through the rotated lexicon and did-you-mean
# corrections through the word-corrector lexicon, on the words of the
# index-file corpus (python3.11-doc, bench/IndexCorpus.h): prefix patterns
# beside Xapian's term list for the prefix (allterms_begin), suffix and
# infix patterns alone (Xapian has no index for them), corrections of
# codespell's misspellings beside Xapian's spelling suggestions built from
# the same word counts. Xapian (libxapian-dev) is a benchmark-only peer,
# found quietly: build/bin/WildcardSpellBench [folder]
if(TARGET WemboKeywordIndexEngine)
  add_executable(WildcardSpellBench ${CMAKE_CURRENT_LIST_DIR}/WildcardSpellBench.cpp)
  target_include_directories(WildcardSpellBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests)
  target_link_libraries(WildcardSpellBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_WS_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_WS_XAPIAN_FOUND)
    target_link_libraries(WildcardSpellBench PRIVATE PkgConfig::BENCH_WS_XAPIAN)
    target_compile_definitions(WildcardSpellBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
