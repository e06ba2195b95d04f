# Queries through a started instance's pipe, one connection per query as the
# search object opens them (connect, code 1005, code 2002), over the pages of
# python3.11-doc with their titles as queries; beside the container's own
# query on the calling thread and Xapian's remote backend (xapian-tcpsrv of
# xapian-tools, one Xapian::Remote connection per query) over a database of
# the same pages; and through the search server's objects (KytoSearch), with
# and without the results' XML, when that library is built. Xapian (libxapian-dev, xapian-tools) is a benchmark-only
# peer, found quietly:
#   build/bin/InstanceQueryBench [--rounds N] [folder]
if(TARGET KytoInstance AND TARGET KeywordIndexCorpus)
  vorsk_add_program(InstanceQueryBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstanceQueryBench.cpp
    LINK KytoInstance KytoInstanceHelper KeywordIndexCorpus WemboKeywordIndexEngine VorskWindows VorskSecurity
         VorskThread Platform)
  target_compile_definitions(InstanceQueryBench PRIVATE
                             KYTO_INSTANCE_DEFAULTS="${PROJECT_SOURCE_DIR}/Instance/config/Defaults.xml")
  if(TARGET KytoSearch)
    target_link_libraries(InstanceQueryBench PRIVATE KytoSearch VorskCOMHelper)
    target_compile_definitions(InstanceQueryBench PRIVATE KYTO_BENCH_SEARCH=1)
  endif()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_IQ_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  find_program(BENCH_IQ_XAPIAN_TCPSRV xapian-tcpsrv)
  if(BENCH_IQ_XAPIAN_FOUND AND BENCH_IQ_XAPIAN_TCPSRV)
    target_link_libraries(InstanceQueryBench PRIVATE PkgConfig::BENCH_IQ_XAPIAN)
    target_compile_definitions(InstanceQueryBench PRIVATE KYTO_BENCH_XAPIAN=1
                               KYTO_BENCH_XAPIAN_TCPSRV="${BENCH_IQ_XAPIAN_TCPSRV}")
  endif()
endif()
