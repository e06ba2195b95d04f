# Queries through a slice as root and as an ordinary account allowed half
# of the pages (document-level security on), computed each time, their
# p50 and p95 beside Xapian over all the pages and over the same half (a
# boolean filter): build/bin/CallerQueryBench [folder] [rounds]
if(TARGET WemboKeywordIndexEngine)
  add_executable(CallerQueryBench ${CMAKE_CURRENT_LIST_DIR}/CallerQueryBench.cpp)
  target_include_directories(CallerQueryBench PRIVATE ${PROJECT_SOURCE_DIR}/KeywordIndexEngine/tests)
  target_link_libraries(CallerQueryBench PRIVATE WemboKeywordIndexEngine VorskSecurity VorskParser VorskCharset
                        VorskAlgo Platform)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_CQ_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_CQ_XAPIAN_FOUND)
    target_link_libraries(CallerQueryBench PRIVATE PkgConfig::BENCH_CQ_XAPIAN)
    target_compile_definitions(CallerQueryBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
