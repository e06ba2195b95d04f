# The ranking of a slice's matches on real pages (the HTML of python3.11-doc,
# bench/IndexCorpus.h): two-word title queries matched as OR, each match
# ranked in full (posting flags, weight records, refinement, closeness),
# beside Xapian's BM25 ranking of the same OR query over the same terms and
# positions, counting every match (libxapian-dev, a benchmark-only peer
# found quietly): build/bin/RankingBench [folder]
if(TARGET WemboKeywordIndexEngine)
  add_executable(RankingBench ${CMAKE_CURRENT_LIST_DIR}/RankingBench.cpp)
  target_link_libraries(RankingBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_RK_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_RK_XAPIAN_FOUND)
    target_link_libraries(RankingBench PRIVATE PkgConfig::BENCH_RK_XAPIAN)
    target_compile_definitions(RankingBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
