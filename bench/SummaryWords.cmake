# Summaries that show the query: of the summaries `kie query` prints for the
# first ten results of twenty everyday queries over python3.11-doc (indexed
# by `kie index --stemming 4` into a scratch folder), how many hold none of
# the query's words, counted with the index's own word forms:
# build/bin/SummaryWordsBench [--kie PROGRAM] [--stemming N] [--index FOLDER] [--verbose] [pages folder]
if(TARGET kie)
  add_executable(SummaryWordsBench ${CMAKE_CURRENT_LIST_DIR}/SummaryWordsBench.cpp)
  target_link_libraries(SummaryWordsBench PRIVATE WemboKeywordIndexEngine VorskLanguage Platform)
  target_compile_definitions(SummaryWordsBench PRIVATE KIE_PROGRAM="$<TARGET_FILE:kie>")
  add_dependencies(SummaryWordsBench kie)
endif()
