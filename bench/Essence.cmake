# The essence of web pages beside libxml2's HTML parser with a walk that
# collects the text of the tree, on the HTML pages of python3-doc, in MB/s
# with the ratio of the two: build/bin/EssenceBench [rounds] [folder].
# libxml2 (the libxml2-dev package) is a benchmark-only peer, found quietly;
# without it the program times the essence alone.
if(TARGET Kestrova)
  add_executable(EssenceBench ${CMAKE_CURRENT_LIST_DIR}/EssenceBench.cpp)
  target_link_libraries(EssenceBench PRIVATE Kestrova)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_ESSENCE_LIBXML2 QUIET IMPORTED_TARGET libxml-2.0)
  endif()
  if(BENCH_ESSENCE_LIBXML2_FOUND)
    target_link_libraries(EssenceBench PRIVATE PkgConfig::BENCH_ESSENCE_LIBXML2)
    target_compile_definitions(EssenceBench PRIVATE VORSK_BENCH_LIBXML2=1)
  endif()
endif()
