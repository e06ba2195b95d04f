# The tokenizer with the summary step's rules over the GPL-3 text and man
# pages in four languages (rendered with groff), in a list kept in memory and
# in one that spills at 64 KiB, beside ICU's word BreakIterator over the same
# UTF-16 text (libicu-dev, a benchmark-only peer found quietly):
# build/bin/TokenizerBench
if(benchmark_FOUND AND TARGET VorskLanguage)
  add_executable(TokenizerBench ${CMAKE_CURRENT_LIST_DIR}/TokenizerBench.cpp
    ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support/LanguageTestTexts.cpp)
  target_include_directories(TokenizerBench PRIVATE ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support)
  target_compile_definitions(TokenizerBench PRIVATE VORSK_LANGUAGE_TEXTS_CACHE="${VORSK_LANGUAGE_TEXTS_CACHE}")
  target_link_libraries(TokenizerBench PRIVATE VorskLanguage Platform benchmark::benchmark)
  find_package(ICU COMPONENTS uc QUIET)
  if(ICU_FOUND)
    target_link_libraries(TokenizerBench PRIVATE ICU::uc)
    target_compile_definitions(TokenizerBench PRIVATE VORSK_BENCH_ICU=1)
  endif()
endif()
