# The whole summary step (tokenizer to merged summary) over the GPL-3 text and
# the English man pages (rendered with groff), beside ots summarising the same
# texts to the same share of their words (libots-dev, a benchmark-only peer
# found quietly): build/bin/SummaryBench
if(benchmark_FOUND AND TARGET VorskLanguage)
  add_executable(SummaryBench ${CMAKE_CURRENT_LIST_DIR}/SummaryBench.cpp
    ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support/LanguageTestTexts.cpp
    ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support/SummarySequence.cpp)
  target_include_directories(SummaryBench PRIVATE ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support)
  target_compile_definitions(SummaryBench PRIVATE VORSK_LANGUAGE_TEXTS_CACHE="${VORSK_LANGUAGE_TEXTS_CACHE}")
  target_link_libraries(SummaryBench PRIVATE VorskLanguage Platform benchmark::benchmark)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(BENCH_OTS QUIET IMPORTED_TARGET libots-1)
  endif()
  if(BENCH_OTS_FOUND)
    target_link_libraries(SummaryBench PRIVATE PkgConfig::BENCH_OTS)
    target_compile_definitions(SummaryBench PRIVATE VORSK_BENCH_OTS=1)
  endif()
endif()
