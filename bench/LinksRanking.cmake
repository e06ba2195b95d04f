# The link graph on real pages (the links of python3.11-doc's and
# linux-doc-6.1's HTML, read with the project's HTML tokenizer): AddLink
# of every page and a commit, then the rank, beside igraph's PageRank on the
# same graph. igraph (libigraph-dev) is a benchmark-only peer, found
# quietly: build/bin/LinksRankingBench [folder...].
if(TARGET ZorvoLinksRanking AND TARGET VorskParser)
  add_executable(LinksRankingBench ${CMAKE_CURRENT_LIST_DIR}/LinksRankingBench.cpp
    ${CMAKE_SOURCE_DIR}/LinksRankingEngine/tests/HtmlPageLinks.cpp)
  target_include_directories(LinksRankingBench PRIVATE ${CMAKE_SOURCE_DIR}/LinksRankingEngine/tests)
  target_link_libraries(LinksRankingBench PRIVATE ZorvoLinksRanking VorskParser VorskFile)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_IGRAPH QUIET IMPORTED_TARGET igraph)
  endif()
  if(BENCH_IGRAPH_FOUND)
    target_link_libraries(LinksRankingBench PRIVATE PkgConfig::BENCH_IGRAPH)
    target_compile_definitions(LinksRankingBench PRIVATE KYTO_BENCH_IGRAPH=1)
  endif()
endif()
