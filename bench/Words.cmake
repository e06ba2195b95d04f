# Word extraction (terms, positions and next-word pairs, Porter stems) over
# the licence texts of /usr/share/common-licenses, beside Xapian's
# TermGenerator with its English stemmer on the same texts (libxapian-dev, a
# benchmark-only peer found quietly): build/bin/WordsBench
if(benchmark_FOUND AND TARGET VorskLanguage)
  add_executable(WordsBench ${CMAKE_CURRENT_LIST_DIR}/WordsBench.cpp)
  target_link_libraries(WordsBench PRIVATE VorskLanguage Platform benchmark::benchmark)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_XAPIAN_FOUND)
    target_link_libraries(WordsBench PRIVATE PkgConfig::BENCH_XAPIAN)
    target_compile_definitions(WordsBench PRIVATE VORSK_BENCH_XAPIAN=1)
  endif()
endif()
