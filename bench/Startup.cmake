# Start-up: `kie --help` and one `kie query` process each, from exec to exit,
# beside Xapian's `quest` on the same python3.11-doc pages, and a start of
# `KytoService -Service` to ready and serving, with what the dynamic loader
# does for each program: build/bin/StartupBench [--rounds N] [--kie PROGRAM]
# [--service PROGRAM] [corpus folder]. quest (xapian-tools) and libxapian-dev are benchmark-only
# peers, found quietly; without them the program times kie alone.
if(TARGET kie)
  add_executable(StartupBench ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
  target_link_libraries(StartupBench PRIVATE KeywordIndexCorpus Platform)
  target_compile_definitions(StartupBench PRIVATE KIE_PROGRAM="$<TARGET_FILE:kie>")
  add_dependencies(StartupBench kie)
  # And the service's start to ready, from a registration of its own.
  if(TARGET KytoService)
    target_compile_definitions(StartupBench PRIVATE KYTO_SERVICE_PROGRAM="$<TARGET_FILE:KytoService>"
                               KYTO_SERVICE_SHARE="${CMAKE_BINARY_DIR}/share/kyto")
    add_dependencies(StartupBench KytoService KytoConverter)
  endif()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BENCH_STARTUP_XAPIAN QUIET IMPORTED_TARGET xapian-core)
  endif()
  find_program(VORSK_QUEST quest)
  if(BENCH_STARTUP_XAPIAN_FOUND AND VORSK_QUEST)
    target_link_libraries(StartupBench PRIVATE PkgConfig::BENCH_STARTUP_XAPIAN)
    target_compile_definitions(StartupBench PRIVATE KYTO_BENCH_XAPIAN=1 QUEST_PROGRAM="${VORSK_QUEST}")
  endif()
endif()
