# Reading mail as the Maildir stores do (envelope, decoded names, plain-text
# body in UTF-16, attachments' bytes, embedded messages) over the sample mails
# of Python's test suite, beside GMime reading the same messages to the same
# depth (libgmime-3.0-dev, a benchmark-only peer found quietly):
# build/bin/MailBench
if(benchmark_FOUND AND TARGET PlatformMAPI)
  add_executable(MailBench ${CMAKE_CURRENT_LIST_DIR}/MailBench.cpp)
  target_link_libraries(MailBench PRIVATE PlatformMAPI Platform benchmark::benchmark)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(BENCH_GMIME QUIET IMPORTED_TARGET gmime-3.0)
  endif()
  if(BENCH_GMIME_FOUND)
    target_link_libraries(MailBench PRIVATE PkgConfig::BENCH_GMIME)
    target_compile_definitions(MailBench PRIVATE VORSK_BENCH_GMIME=1)
  endif()
endif()
