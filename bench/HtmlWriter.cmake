# The XHTML page writer's escaping of document text beside libxml2's
# htmlEncodeEntities, and whole documents through the HTML and XML devices
# beside libxml2's xmlTextWriter, on the texts of /usr/share/common-licenses
# line by line, in MB/s of UTF-8 input:
#   build/bin/HtmlWriterBench [folder, default /usr/share/common-licenses] [runs]
# libxml2 is a benchmark-only peer: without it the bench times the writer alone.
if(TARGET ZorvoConvertersLib)
  vorsk_add_program(HtmlWriterBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HtmlWriterBench.cpp
    LINK ZorvoConvertersLib VorskCharset)
  find_package(LibXml2 QUIET)
  if(TARGET LibXml2::LibXml2)
    target_link_libraries(HtmlWriterBench PRIVATE LibXml2::LibXml2)
    target_compile_definitions(HtmlWriterBench PRIVATE VORSK_BENCH_WITH_LIBXML2)
  endif()
endif()
