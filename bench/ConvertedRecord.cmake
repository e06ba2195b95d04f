# The converted-document record (SaveDocumentText) over python3.11-doc's
# pages converted by the HTML converter, beside Xapian's TermGenerator with
# positions, no stemming, and document serialisation on the same texts
# (libxapian-dev, a benchmark-only peer found quietly):
#   build/bin/ConvertedRecordBench
if(benchmark_FOUND AND TARGET WemboConverter)
  add_executable(ConvertedRecordBench ${CMAKE_CURRENT_LIST_DIR}/ConvertedRecordBench.cpp)
  target_include_directories(ConvertedRecordBench PRIVATE ${PROJECT_SOURCE_DIR}/Converter/tests)
  target_link_libraries(ConvertedRecordBench PRIVATE WemboConverter Platform benchmark::benchmark)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_RECORD_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  if(BENCH_RECORD_XAPIAN_FOUND)
    target_link_libraries(ConvertedRecordBench PRIVATE PkgConfig::BENCH_RECORD_XAPIAN)
    target_compile_definitions(ConvertedRecordBench PRIVATE VORSK_BENCH_XAPIAN=1)
  endif()
endif()
