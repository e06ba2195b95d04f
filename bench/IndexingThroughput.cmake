# Files to searchable: the server's pipeline (tools/FileDocuments' walker,
# the command dispatcher, the conversion step in the conversion module, one
# slice) beside omindex (xapian-omega) and recollindex (recollcmd) on the
# python3.11-doc pages and the text files of /usr/share/doc:
# build/bin/IndexingThroughputBench [--converters N] [--keep], with a row of
# the stand-alone service over its pipe. The peers are
# benchmark-only programs, found when it runs; Xapian (libxapian-dev), found
# quietly, counts their documents.
if(TARGET KytoFileDocuments)
  add_executable(IndexingThroughputBench ${CMAKE_CURRENT_LIST_DIR}/IndexingThroughputBench.cpp)
  target_link_libraries(IndexingThroughputBench PRIVATE KytoFileDocuments)
  add_dependencies(IndexingThroughputBench KytoConverter)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_THROUGHPUT_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  # The service's row: the stand-alone program over its pipe, with the
  # service tests' pipe clients.
  if(TARGET KytoService AND TARGET KytoInstance)
    target_link_libraries(IndexingThroughputBench PRIVATE KytoInstance KytoInstanceHelper VorskSecurity VorskWindows)
    target_include_directories(IndexingThroughputBench PRIVATE ${PROJECT_SOURCE_DIR}/KytoService/tests)
    target_compile_definitions(IndexingThroughputBench PRIVATE KYTO_BENCH_SERVICE=1
      KYTO_BENCH_SERVICE_PROGRAM="$<TARGET_FILE:KytoService>"
      KYTO_BENCH_SERVICE_DEFAULTS="${PROJECT_SOURCE_DIR}/Instance/config/Defaults.xml")
    add_dependencies(IndexingThroughputBench KytoService)
  endif()
  if(BENCH_THROUGHPUT_XAPIAN_FOUND)
    target_link_libraries(IndexingThroughputBench PRIVATE PkgConfig::BENCH_THROUGHPUT_XAPIAN)
    target_compile_definitions(IndexingThroughputBench PRIVATE KYTO_BENCH_XAPIAN=1)
  endif()
endif()
