# Document-type detection beside libmagic's magic_buffer, on real files of
# the system: build/bin/FileTypeBench [runs]
# libmagic is a benchmark-only peer: without it the bench measures GetType
# alone.
if(TARGET VorskDetection)
  vorsk_add_program(FileTypeBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileTypeBench.cpp LINK VorskDetection)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(BENCH_LIBMAGIC QUIET IMPORTED_TARGET libmagic)
  endif()
  if(TARGET PkgConfig::BENCH_LIBMAGIC)
    target_link_libraries(FileTypeBench PRIVATE PkgConfig::BENCH_LIBMAGIC)
    target_compile_definitions(FileTypeBench PRIVATE VORSK_BENCH_WITH_LIBMAGIC)
  endif()
endif()
