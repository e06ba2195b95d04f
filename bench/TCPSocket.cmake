# The protocol library's TCP sockets beside raw POSIX sockets on loopback:
# bulk sends (MB/s) and small request-reply round trips: build/bin/TCPSocketBench
if(benchmark_FOUND AND TARGET VorskNetworkProtocol)
  add_executable(TCPSocketBench ${CMAKE_CURRENT_LIST_DIR}/TCPSocketBench.cpp)
  target_link_libraries(TCPSocketBench PRIVATE VorskNetworkProtocol benchmark::benchmark)
endif()
