# Converters on real files beside a peer program on the same files (MB/s,
# files/s, peak of the memory pool, word-level F1 against the peer):
#   build/bin/ConverterBench [converter ...]
# The plain-text converter's peer is glibc's iconv program, the RTF converter's unrtf.
# The ZIP converter's peer is unzip -p.
if(TARGET ZorvoConvertersLib)
  vorsk_add_program(ConverterBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConverterBench.cpp
    ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support/LanguageTestTexts.cpp
    LINK ZorvoConvertersLib VorskCOMHelper VorskCompression VorskCore VorskFile VorskMem Platform)
  target_include_directories(ConverterBench PRIVATE ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support
    ${PROJECT_SOURCE_DIR}/ZorvoConverters/tests)
  # The RTF documents' generator and the committed samples.
  target_compile_definitions(ConverterBench PRIVATE ZORVO_RTF_TEST_DATA="${PROJECT_SOURCE_DIR}/ZorvoConverters/tests/data/rtf")
endif()
