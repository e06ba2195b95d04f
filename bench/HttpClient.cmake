# The socket HTTP client beside libcurl's easy interface, both fetching from
# lighttpd on loopback: MB/s for a 256 MiB file, files per second for 1 KiB
# files: build/bin/HttpClientBench (needs lighttpd; the peer's rows need
# libcurl4-openssl-dev).
if(benchmark_FOUND AND TARGET VorskNetworkProtocol)
  add_executable(HttpClientBench ${CMAKE_CURRENT_LIST_DIR}/HttpClientBench.cpp)
  target_link_libraries(HttpClientBench PRIVATE VorskNetworkProtocol benchmark::benchmark)
  find_package(CURL QUIET)
  if(CURL_FOUND)
    target_compile_definitions(HttpClientBench PRIVATE VORSK_BENCH_CURL=1)
    target_link_libraries(HttpClientBench PRIVATE CURL::libcurl)
  endif()
endif()
