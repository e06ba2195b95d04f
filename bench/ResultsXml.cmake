# The search server's results XML (the query form, UTF-16) of the 100-result
# sample page of the records benchmark, beside libxml2's xmlTextWriter
# writing the same elements and texts into a memory buffer, in pages per
# second: build/bin/ResultsXmlBench [rounds]
# libxml2 is a benchmark-only peer: without it the bench times ours alone.
if(TARGET KytoSearch)
  vorsk_add_program(ResultsXmlBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResultsXmlBench.cpp
    LINK KytoSearch KytoInstanceHelper WemboTolvan VorskNetworkHelper VorskBase Platform)
  target_include_directories(ResultsXmlBench PRIVATE ${CMAKE_SOURCE_DIR}/InstanceHelper/tests
                             ${CMAKE_SOURCE_DIR}/KytoSearch/src)
  find_package(LibXml2 QUIET)
  if(TARGET LibXml2::LibXml2)
    target_link_libraries(ResultsXmlBench PRIVATE LibXml2::LibXml2)
    target_compile_definitions(ResultsXmlBench PRIVATE VORSK_BENCH_WITH_LIBXML2)
  endif()
endif()
