# Conversions through the conversion module beside the same conversions in
# process: conversions per second and latency for small documents (the
# system's /usr/share/doc/*/copyright files), MB/s for 1, 16 and 256 MiB
# plain text documents: build/bin/ProxyBench [small] [large]
# The benchmark is its own conversion module (started with "-p:").
if(TARGET ZorvoConvertersLib)
  vorsk_add_program(ProxyBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProxyBench.cpp
    LINK ZorvoConvertersLib VorskCore VorskFile Platform)
endif()
