# The streaming HTML tokenizer on real pages beside libxml2's HTML parser,
# and on hostile pages of growing size:
#   build/bin/HtmlTokenizerBench [folder of pages, default /usr/share/doc] [runs]
# libxml2 is a benchmark-only peer: without it the bench measures the
# tokenizer alone.
if(TARGET VorskParser)
  vorsk_add_program(HtmlTokenizerBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HtmlTokenizerBench.cpp LINK VorskParser)
  find_package(LibXml2 QUIET)
  if(NOT LibXml2_FOUND)
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
      pkg_check_modules(LIBXML2 QUIET IMPORTED_TARGET libxml-2.0)
    endif()
  endif()
  if(TARGET LibXml2::LibXml2)
    target_link_libraries(HtmlTokenizerBench PRIVATE LibXml2::LibXml2)
    target_compile_definitions(HtmlTokenizerBench PRIVATE VORSK_BENCH_WITH_LIBXML2)
  elseif(TARGET PkgConfig::LIBXML2)
    target_link_libraries(HtmlTokenizerBench PRIVATE PkgConfig::LIBXML2)
    target_compile_definitions(HtmlTokenizerBench PRIVATE VORSK_BENCH_WITH_LIBXML2)
  endif()
endif()
