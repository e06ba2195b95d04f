# The stemmers over the vocabularies of snowball-data: words/s of the
# Porter stemmer and of Stemmy300 beside libstemmer (the libstemmer-dev
# package, a benchmark-only peer found quietly; without it the program
# times our stemmers alone): build/bin/StemmerBench
if(benchmark_FOUND AND TARGET VorskLanguage)
  add_executable(StemmerBench ${CMAKE_CURRENT_LIST_DIR}/StemmerBench.cpp)
  target_link_libraries(StemmerBench PRIVATE VorskLanguage Platform benchmark::benchmark)
  find_library(BENCH_STEMMER_LIBRARY stemmer)
  find_path(BENCH_STEMMER_INCLUDE libstemmer.h)
  if(BENCH_STEMMER_LIBRARY AND BENCH_STEMMER_INCLUDE)
    target_include_directories(StemmerBench PRIVATE ${BENCH_STEMMER_INCLUDE})
    target_link_libraries(StemmerBench PRIVATE ${BENCH_STEMMER_LIBRARY})
    target_compile_definitions(StemmerBench PRIVATE VORSK_BENCH_LIBSTEMMER=1)
  endif()
endif()
