# The whole conversion step (Tolvan::Converter::Convert) over python3.11-doc's
# pages, in process, through the conversion module program and through a
# converter host, with and without the HTML stored copy, beside libxml2's
# HTML parser feeding Xapian's TermGenerator and document serialisation
# (libxml2-dev and libxapian-dev, benchmark-only peers found quietly):
#   build/bin/ConverterPassBench
if(benchmark_FOUND AND TARGET WemboConverterLib)
  add_executable(ConverterPassBench ${CMAKE_CURRENT_LIST_DIR}/ConverterPassBench.cpp)
  find_package(ZLIB REQUIRED)
  target_link_libraries(ConverterPassBench PRIVATE WemboConverterLib WemboConverter ZorvoConvertersLib Platform
    ZLIB::ZLIB benchmark::benchmark)
  # The converter starts the module program beside its library, the host
  # client the host program.
  add_dependencies(ConverterPassBench KytoConverter KytoConverterHost)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_PASS_XAPIAN QUIET IMPORTED_TARGET xapian-core)
    pkg_check_modules(BENCH_PASS_LIBXML2 QUIET IMPORTED_TARGET libxml-2.0)
  endif()
  if(BENCH_PASS_XAPIAN_FOUND AND BENCH_PASS_LIBXML2_FOUND)
    target_link_libraries(ConverterPassBench PRIVATE PkgConfig::BENCH_PASS_XAPIAN PkgConfig::BENCH_PASS_LIBXML2)
    target_compile_definitions(ConverterPassBench PRIVATE KYTO_BENCH_PEER=1)
  endif()
endif()
