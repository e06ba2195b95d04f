# The keyword index engine on real pages (the HTML of python3.11-doc and
# linux-doc-6.1 through the corpus loader of KeywordIndexEngine/tools):
# one slice indexed until searchable, its bytes on disk and the latency of a
# fixed query set, beside Xapian given the same terms and positions.
# Xapian (libxapian-dev) is a benchmark-only peer, found quietly:
# build/bin/KeywordIndexEngineBench [--rounds N] [--batch N] [folder...]
if(TARGET KeywordIndexCorpus)
  add_executable(KeywordIndexEngineBench ${CMAKE_CURRENT_LIST_DIR}/KeywordIndexEngineBench.cpp)
  target_link_libraries(KeywordIndexEngineBench PRIVATE KeywordIndexCorpus Platform)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_KIE_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_KIE_XAPIAN_FOUND)
    target_link_libraries(KeywordIndexEngineBench PRIVATE PkgConfig::BENCH_KIE_XAPIAN)
    target_compile_definitions(KeywordIndexEngineBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
