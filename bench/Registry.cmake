# The registry's hive files beside GLib's key files (the text key store
# Debian's desktop settings live in) on the same keys and values: reading a
# hive of text, writing it back, looking values up through an open key and
# committing one changed value to disk: build/bin/RegistryBench. GLib (the
# libglib2.0-dev package) is a benchmark-only peer, found quietly; without
# it the program times the registry alone.
if(benchmark_FOUND AND TARGET Platform)
  add_executable(RegistryBench ${CMAKE_CURRENT_LIST_DIR}/RegistryBench.cpp)
  target_link_libraries(RegistryBench PRIVATE Platform benchmark::benchmark)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_GLIB QUIET IMPORTED_TARGET glib-2.0)
  endif()
  if(BENCH_GLIB_FOUND)
    target_link_libraries(RegistryBench PRIVATE PkgConfig::BENCH_GLIB)
    target_compile_definitions(RegistryBench PRIVATE VORSK_BENCH_GLIB=1)
  endif()
endif()
