# The FTP client beside libcurl's FTP, both downloading a 256 MiB file from
# pyftpdlib on loopback in active mode: build/bin/FtpBench (needs
# python3-pyftpdlib; the peer's rows need libcurl4-openssl-dev).
if(benchmark_FOUND AND TARGET VorskNetworkProtocol)
  add_executable(FtpBench ${CMAKE_CURRENT_LIST_DIR}/FtpBench.cpp)
  target_link_libraries(FtpBench PRIVATE VorskNetworkProtocol benchmark::benchmark)
  target_compile_definitions(FtpBench PRIVATE
    VORSK_FTP_TEST_SERVER="${PROJECT_SOURCE_DIR}/VorskNetworkProtocol/tests/FTPTestServer.py")
  find_package(CURL QUIET)
  if(CURL_FOUND)
    target_compile_definitions(FtpBench PRIVATE VORSK_BENCH_CURL=1)
    target_link_libraries(FtpBench PRIVATE CURL::libcurl)
  endif()
endif()
