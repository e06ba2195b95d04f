# The XML reader beside libxml2 on real documents: SAX parsing and DOM
# loading of shared-mime-info's freedesktop.org.xml, SAX parsing and record
# extraction of iso-codes' iso_639-3.xml, in MB/s with the ratio of the
# two, and expat alone (the parser under ours) in the same rounds, so that
# the cost of our layer shows apart from expat's own: build/bin/XmlBench
# [rounds]. libxml2 (the libxml2-dev package) is a benchmark-only peer,
# found quietly; without it the program times expat and the XML library.
if(TARGET VorskXML)
  add_executable(XmlBench ${CMAKE_CURRENT_LIST_DIR}/XmlBench.cpp)
  # expat alone, beside the layer over it.
  find_package(EXPAT REQUIRED)
  target_link_libraries(XmlBench PRIVATE VorskXML EXPAT::EXPAT)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_LIBXML2 QUIET IMPORTED_TARGET libxml-2.0)
  endif()
  if(BENCH_LIBXML2_FOUND)
    target_link_libraries(XmlBench PRIVATE PkgConfig::BENCH_LIBXML2)
    target_compile_definitions(XmlBench PRIVATE VORSK_BENCH_LIBXML2=1)
  endif()
endif()
