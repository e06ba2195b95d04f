# Collection lists of the keyword index engine on the pages of
# python3.11-doc (a collection per top folder, pages used again up to the
# document count): the documents of one, several and all collections, and
# commits of small deltas, beside Xapian boolean filter terms on the same
# documents (libxapian-dev, a benchmark-only peer found quietly):
# build/bin/CollectionsBench [documents] [folder]
if(TARGET WemboKeywordIndexEngine)
  add_executable(CollectionsBench ${CMAKE_CURRENT_LIST_DIR}/CollectionsBench.cpp)
  target_link_libraries(CollectionsBench PRIVATE WemboKeywordIndexEngine Platform VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_XAPIAN_FOUND)
    target_link_libraries(CollectionsBench PRIVATE PkgConfig::BENCH_XAPIAN)
    target_compile_definitions(CollectionsBench PRIVATE VORSK_BENCH_XAPIAN=1)
  endif()
endif()
