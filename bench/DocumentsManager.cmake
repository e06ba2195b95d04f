# The document store on real pages (the HTML of python3.11-doc): compressed
# copies written, pre-committed and applied beside LMDB storing the same
# blobs with one commit per batch; then AddOrUpdate with a commit every 1000
# documents, random loads and compaction beside Xapian (replace_document,
# get_data, compact). LMDB (liblmdb-dev) and Xapian (libxapian-dev) are
# benchmark-only peers, found quietly: build/bin/DocumentsManagerBench [folder].
if(TARGET ZorvoDocumentsManager)
  find_package(ZLIB REQUIRED)
  add_executable(DocumentsManagerBench ${CMAKE_CURRENT_LIST_DIR}/DocumentsManagerBench.cpp)
  target_link_libraries(DocumentsManagerBench PRIVATE ZorvoDocumentsManager VorskFile ZLIB::ZLIB)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_DM_LMDB QUIET IMPORTED_TARGET lmdb)
    pkg_check_modules(BENCH_DM_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_DM_LMDB_FOUND)
    target_link_libraries(DocumentsManagerBench PRIVATE PkgConfig::BENCH_DM_LMDB)
    target_compile_definitions(DocumentsManagerBench PRIVATE KYTO_BENCH_LMDB=1)
  endif()
  if(BENCH_DM_XAPIAN_FOUND)
    target_link_libraries(DocumentsManagerBench PRIVATE PkgConfig::BENCH_DM_XAPIAN)
    target_compile_definitions(DocumentsManagerBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
