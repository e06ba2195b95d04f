# Queries through a slice (PerformQuery) over real pages, computed and
# answered from the slice's query cache, beside Xapian running the same
# query trees over the same terms (bench/IndexCorpus.h); the pages keep the
# rest of their text after their summaries, as converted records do, unless
# --summary-only. Xapian (libxapian-dev) is a benchmark-only peer, found
# quietly: build/bin/SliceQueryBench [--summary-only] [folder] [rounds]
if(TARGET WemboKeywordIndexEngine)
  add_executable(SliceQueryBench ${CMAKE_CURRENT_LIST_DIR}/SliceQueryBench.cpp)
  target_include_directories(SliceQueryBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests)
  target_link_libraries(SliceQueryBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_SQ_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_SQ_XAPIAN_FOUND)
    target_link_libraries(SliceQueryBench PRIVATE PkgConfig::BENCH_SQ_XAPIAN)
    target_compile_definitions(SliceQueryBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
