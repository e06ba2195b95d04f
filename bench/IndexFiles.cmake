# The index files of a slice on real pages (the HTML of python3.11-doc, as
# bench/IndexCorpus.h makes them into documents):
# position codes (PositionsBench), term postings built and loaded
# (PostingsBench) and indexed documents added, loaded and weighed
# (DocumentsBench), each beside Xapian's database of the same documents
# (libxapian-dev, a benchmark-only peer found quietly): build/bin/<name>
# [folder of HTML pages].
if(TARGET WemboKeywordIndexEngine)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_IX_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  foreach(bench PositionsBench PostingsBench DocumentsBench)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${bench}.cpp)
      add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/${bench}.cpp)
      target_link_libraries(${bench} PRIVATE WemboKeywordIndexEngine VorskParser VorskCharset VorskAlgo)
      if(BENCH_IX_XAPIAN_FOUND)
        target_link_libraries(${bench} PRIVATE PkgConfig::BENCH_IX_XAPIAN)
        target_compile_definitions(${bench} PRIVATE KYTO_BENCH_XAPIAN=1)
      endif()
    endif()
  endforeach()
endif()
