# The disk B-tree beside LMDB on the same keys and values: random and
# sequential insertions committed in batches, point lookups and range
# scans, each row as passes alternating the two stores, with the ratios of
# the best and of the median passes:
#   build/bin/BTreeBench [--sizes=N,N] [--rows=ROW,ROW] [--passes=N]
# LMDB (the liblmdb-dev package) is a benchmark-only peer, found quietly;
# without it the program times the B-tree alone.
if(TARGET VorskBTree)
  add_executable(BTreeBench ${CMAKE_CURRENT_LIST_DIR}/BTreeBench.cpp)
  target_link_libraries(BTreeBench PRIVATE VorskBTree)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_LMDB QUIET IMPORTED_TARGET lmdb)
  endif()
  if(BENCH_LMDB_FOUND)
    target_link_libraries(BTreeBench PRIVATE PkgConfig::BENCH_LMDB)
    target_compile_definitions(BTreeBench PRIVATE VORSK_BENCH_LMDB=1)
  else()
    find_library(BENCH_LMDB_LIBRARY lmdb)
    find_path(BENCH_LMDB_INCLUDE lmdb.h)
    if(BENCH_LMDB_LIBRARY AND BENCH_LMDB_INCLUDE)
      target_include_directories(BTreeBench PRIVATE ${BENCH_LMDB_INCLUDE})
      target_link_libraries(BTreeBench PRIVATE ${BENCH_LMDB_LIBRARY})
      target_compile_definitions(BTreeBench PRIVATE VORSK_BENCH_LMDB=1)
    endif()
  endif()
endif()
