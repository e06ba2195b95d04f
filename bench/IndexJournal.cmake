# Journal files of the keyword index engine on term operations made from
# real pages (the HTML of python3.11-doc): written, closed (with its sync)
# and read back, compressed and plain, beside zlib level 1 deflate and
# inflate of the same bytes in memory: build/bin/IndexJournalBench [folder]
if(TARGET WemboKeywordIndexEngine)
  find_package(ZLIB REQUIRED)
  add_executable(IndexJournalBench ${CMAKE_CURRENT_LIST_DIR}/IndexJournalBench.cpp)
  target_link_libraries(IndexJournalBench PRIVATE WemboKeywordIndexEngine VorskCompression ZLIB::ZLIB)
endif()
