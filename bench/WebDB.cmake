# The web crawler's URI tables beside LMDB on the paths of the installed
# packages' lists as http addresses: additions with a commit every 5000,
# lookups, and to-download batches of 100 taken with a commit each:
# build/bin/WebDBBench [limit]. LMDB (liblmdb-dev) is a benchmark-only peer,
# found quietly.
if(TARGET WemboCrawlers)
  add_executable(WebDBBench ${CMAKE_CURRENT_LIST_DIR}/WebDBBench.cpp)
  target_link_libraries(WebDBBench PRIVATE WemboCrawlers)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_WEBDB_LMDB QUIET IMPORTED_TARGET lmdb)
  endif()
  if(BENCH_WEBDB_LMDB_FOUND)
    target_link_libraries(WebDBBench PRIVATE PkgConfig::BENCH_WEBDB_LMDB)
    target_compile_definitions(WebDBBench PRIVATE KYTO_BENCH_LMDB=1)
  endif()
endif()
