# What keeps a clean build short, and a second clone's build shorter still.
# None of it changes what the libraries do.
include_guard(GLOBAL)

# Source names in messages, reports and debug info are relative to the source
# root, whatever folder the tree was cloned into. The compiler cache (below)
# passes sources as paths relative to the build folder, so that form is
# mapped too.
file(RELATIVE_PATH vorsk_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(vorsk_source_from_build)
  add_compile_options(-ffile-prefix-map=${vorsk_source_from_build}/=)
endif()

# The compiler cache is shared by every clone of the tree: ccache rewrites the
# paths below the source root relative to the build folder and does not hash
# the working directory, so a clone built in another folder reuses what an
# earlier clone compiled.
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(CCACHE_PROGRAM AND ENV_PROGRAM)
  set(vorsk_launcher ${ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${vorsk_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vorsk_launcher})
endif()

# Unity builds: each target's sources are compiled in batches, so the headers
# they share (the standard library, GoogleTest, the base library) are parsed
# once per batch instead of once per source. Every source must therefore be
# unity-safe: no two sources of one target define the same file-local name,
# and a macro a source defines for itself is undefined at its end. Batches of
# 16 took 10 to 30% less compiler time than batches of 8 on the larger
# targets (the headers are parsed half as often), and the largest batch
# measured still compiled in under a minute.
option(VORSK_UNITY_BUILD "Compile each target's sources in batches" ON)
set(VORSK_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch (0: a whole target in one)")
if(VORSK_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VORSK_UNITY_BATCH_SIZE})
endif()

# The fastest linker installed: mold, else lld, else the default.
find_program(VORSK_MOLD mold)
find_program(VORSK_LLD NAMES ld.lld)
if(VORSK_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(VORSK_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Test programs are built for debugging rather than speed: -Og keeps their
# debug info useful and compiles in about half the time of -O2; without
# variable-tracking assignments they compile another 10% faster, and a
# debugger still shows their variables (sometimes as "optimized out" where
# -Og moved them; GCC only). The libraries they test keep the build type's flags.
set(VORSK_TEST_COMPILE_OPTIONS "-Og;$<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking-assignments>" CACHE STRING
    "Compiler options added to test programs (empty: the build type's)")
