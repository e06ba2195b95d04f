# The transactions writer of the keyword index on real pages (the HTML of
# python3.11-doc made into converted documents, bench/IndexCorpus.h):
# documents per second and journal bytes per document, beside Xapian
# adding the same terms, positions and data with a commit per batch.
# Xapian (libxapian-dev) is a benchmark-only peer, found quietly:
# build/bin/IndexWriteBench [folder] [passes]
if(TARGET WemboKeywordIndexEngine)
  add_executable(IndexWriteBench ${CMAKE_CURRENT_LIST_DIR}/IndexWriteBench.cpp)
  target_link_libraries(IndexWriteBench PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_IW_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_IW_XAPIAN_FOUND)
    target_link_libraries(IndexWriteBench PRIVATE PkgConfig::BENCH_IW_XAPIAN)
    target_compile_definitions(IndexWriteBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
