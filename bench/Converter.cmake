# Converters on real files beside a peer program on the same files (MB/s,
# files/s, peak of the memory pool, word-level F1 against the peer):
#   build/bin/ConverterBench [converter ...]
# The plain-text converter's peer is glibc's iconv program, the RTF converter's unrtf,
# the HTML converter's libxml2's HTML parser (on python3-doc's pages, and with
# html-large on generated pages of 32 MiB, for their memory).
# The ZIP converter's peer is unzip -p; the XML converter's, libxml2's SAX parser.
# The Excel and PowerPoint converters' peers are catdoc's xls2csv and catppt.
if(TARGET ZorvoConvertersLib)
  vorsk_add_program(ConverterBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConverterBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConverterBenchXML.cpp
    ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support/LanguageTestTexts.cpp
    LINK ZorvoConvertersLib VorskCOMHelper VorskCompression VorskCore VorskFile VorskMem VorskXML Platform)
  target_include_directories(ConverterBench PRIVATE ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support
    ${PROJECT_SOURCE_DIR}/ZorvoConverters/tests ${PROJECT_SOURCE_DIR}/VorskXML/tests)
  # The RTF documents' generator and the committed samples.
  target_compile_definitions(ConverterBench PRIVATE ZORVO_RTF_TEST_DATA="${PROJECT_SOURCE_DIR}/ZorvoConverters/tests/data/rtf")
  # The Word documents' generator, its committed samples, and the committed
  # memo and report (peers: antiword and catdoc).
  target_compile_definitions(ConverterBench PRIVATE ZORVO_DOC_TEST_DATA="${PROJECT_SOURCE_DIR}/ZorvoConverters/tests/data/doc"
    VORSK_FILE_TEST_DATA="${PROJECT_SOURCE_DIR}/VorskFile/tests/data")
  # The workbooks' and presentations' generator and the committed samples.
  target_compile_definitions(ConverterBench PRIVATE ZORVO_OFFICE_TEST_DATA="${PROJECT_SOURCE_DIR}/ZorvoConverters/tests/data/office")
  # The HTML and XML converters' peer: libxml2 (libxml2-dev, a benchmark-only
  # peer found quietly; without it those rows have no peer).
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_CONVERTER_LIBXML2 QUIET IMPORTED_TARGET libxml-2.0)
  endif()
  if(BENCH_CONVERTER_LIBXML2_FOUND)
    target_link_libraries(ConverterBench PRIVATE PkgConfig::BENCH_CONVERTER_LIBXML2)
    target_compile_definitions(ConverterBench PRIVATE VORSK_BENCH_LIBXML2=1)
  endif()
endif()
