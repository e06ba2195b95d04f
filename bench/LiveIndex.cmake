# Live indexing beside inotifywait: bursts of 10,000 writes into a watched
# tree, the changes handled per second and the delay from a change to its
# add command beyond the settle delay, and inotifywait -m -r's event rate on
# the same bursts (inotify-tools, optional):
#   build/bin/LiveIndexBench [writes] [wake-up period ms] [--new-folders]
# (--new-folders: the burst makes a new folder for every 10 files)
if(TARGET WemboCrawlers)
  add_executable(LiveIndexBench ${CMAKE_CURRENT_LIST_DIR}/LiveIndexBench.cpp
    ${PROJECT_SOURCE_DIR}/Crawlers/tests/support/MemoryIndexDispatcher.cpp)
  target_include_directories(LiveIndexBench PRIVATE ${PROJECT_SOURCE_DIR}/Crawlers/tests)
  target_link_libraries(LiveIndexBench PRIVATE WemboCrawlers)
endif()
