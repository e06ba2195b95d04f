# Character-set conversion throughput, beside glibc's iconv on the same
# input: build/bin/CharsetBench [megabytes] [runs]
vorsk_add_program(CharsetBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CharsetBench.cpp LINK VorskCharset)
