# Charset and language detection beside uchardet and libexttextcat, on the
# held-out man pages of the model training:
#   build/bin/DetectionBench [heldout.txt] [runs]
# The peers are benchmark-only: without them the bench measures the
# detection library alone.
if(TARGET VorskDetection)
  vorsk_add_program(DetectionBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DetectionBench.cpp LINK VorskDetection)
  target_compile_definitions(DetectionBench PRIVATE
    VORSK_BENCH_HELDOUT="${CMAKE_BINARY_DIR}/VorskDetection/models/heldout.txt")
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(BENCH_UCHARDET QUIET IMPORTED_TARGET uchardet)
    pkg_check_modules(BENCH_EXTTEXTCAT QUIET IMPORTED_TARGET libexttextcat)
  endif()
  if(TARGET PkgConfig::BENCH_UCHARDET)
    target_link_libraries(DetectionBench PRIVATE PkgConfig::BENCH_UCHARDET)
    target_compile_definitions(DetectionBench PRIVATE VORSK_BENCH_WITH_UCHARDET)
  endif()
  if(TARGET PkgConfig::BENCH_EXTTEXTCAT)
    target_link_libraries(DetectionBench PRIVATE PkgConfig::BENCH_EXTTEXTCAT)
    target_compile_definitions(DetectionBench PRIVATE VORSK_BENCH_WITH_EXTTEXTCAT)
  endif()
endif()
