# The container's URI store beside LMDB and Xapian on the paths of the
# installed packages' lists: additions with a commit every 5000, lookups,
# folder listings and compaction: build/bin/URIStoreBench [paths]. LMDB
# (liblmdb-dev) and Xapian (libxapian-dev) are benchmark-only peers, found
# quietly.
if(TARGET WemboKeywordIndexEngine)
  add_executable(URIStoreBench ${CMAKE_CURRENT_LIST_DIR}/URIStoreBench.cpp)
  target_link_libraries(URIStoreBench PRIVATE WemboKeywordIndexEngine Platform)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_URI_LMDB QUIET IMPORTED_TARGET lmdb)
    pkg_check_modules(BENCH_URI_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_URI_LMDB_FOUND)
    target_link_libraries(URIStoreBench PRIVATE PkgConfig::BENCH_URI_LMDB)
    target_compile_definitions(URIStoreBench PRIVATE KYTO_BENCH_LMDB=1)
  endif()
  if(BENCH_URI_XAPIAN_FOUND)
    target_link_libraries(URIStoreBench PRIVATE PkgConfig::BENCH_URI_XAPIAN)
    target_compile_definitions(URIStoreBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
