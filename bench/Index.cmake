# Indexing real pages end to end (the HTML of python3.11-doc made into
# converted documents, bench/IndexCorpus.h): the transactions writer and the
# transactions reader over every store of a slice, a commit every N
# documents, beside Xapian indexing the same terms, positions and data with
# the same commits. Documents per second, bytes on disk and peak memory.
# Xapian (libxapian-dev) is a benchmark-only peer, found quietly:
# build/bin/IndexBench [folder] [passes] [batch]
if(TARGET WemboKeywordIndexEngine)
  add_executable(IndexBench ${CMAKE_CURRENT_LIST_DIR}/IndexBench.cpp)
  target_include_directories(IndexBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests)
  target_link_libraries(IndexBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_IX_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_IX_XAPIAN_FOUND)
    target_link_libraries(IndexBench PRIVATE PkgConfig::BENCH_IX_XAPIAN)
    target_compile_definitions(IndexBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
