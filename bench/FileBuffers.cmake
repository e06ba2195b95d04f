# Buffers of the files library: small records through a memory buffer
# (beside the base library's byte buffer), through a file output buffer,
# and a document spilling out of a disk buffer's window.
if(benchmark_FOUND AND TARGET VorskFile)
  add_executable(FileBuffersBench ${CMAKE_CURRENT_LIST_DIR}/FileBuffersBench.cpp)
  target_link_libraries(FileBuffersBench PRIVATE VorskFile benchmark::benchmark_main)
endif()
