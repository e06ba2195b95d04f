# Security lists of the keyword index engine on the pages of python3.11-doc
# (pages used again up to the document count) with rights drawn over a few
# hundred identities: the documents callers of 1 to 50 identities may see,
# beside Xapian on the same documents (the allow terms ORed, AND_NOT an OR
# of the deny terms, every match collected; libxapian-dev, a benchmark-only
# peer found quietly): build/bin/SecurityBench [documents] [folder]
if(TARGET WemboKeywordIndexEngine)
  add_executable(SecurityBench ${CMAKE_CURRENT_LIST_DIR}/SecurityBench.cpp)
  target_link_libraries(SecurityBench PRIVATE WemboKeywordIndexEngine Platform VorskParser VorskCharset VorskAlgo)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_XAPIAN_FOUND)
    target_link_libraries(SecurityBench PRIVATE PkgConfig::BENCH_XAPIAN)
    target_compile_definitions(SecurityBench PRIVATE VORSK_BENCH_XAPIAN=1)
  endif()
endif()
