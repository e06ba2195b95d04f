# Helpers that give every deliverable the same shape:
#   <Folder>/include/<Target>/   public headers (#include <Target/Header.h>)
#   <Folder>/src/                sources and private headers
#   <Folder>/tests/              GoogleTest tests, one executable per deliverable

# vorsk_add_library(<target> SOURCES ... [PUBLIC_LINK ...] [PRIVATE_LINK ...])
# Builds one shared library from the calling folder, exporting only what its
# headers mark (vorsk_export_marked_only).
function(vorsk_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINK;PRIVATE_LINK" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  vorsk_export_marked_only(${target})
  # The public interface test (tests/) loads every library and checks its headers.
  set_property(GLOBAL APPEND PROPERTY VORSK_LIBRARIES ${target})
endfunction()

# vorsk_export_marked_only(<target>)
# A shared library or module exports only the declarations marked with its
# export macro (include/<Library>/<Library>Export.h): everything else is
# hidden, inline functions included, so the dynamic loader neither lists nor
# looks up the library's internals. Calls between the library's own
# functions are bound when it is linked (-Bsymbolic-functions), and the
# compiler may inline them (-fno-semantic-interposition): no program
# replaces a library function by defining one of the same name (the global
# operator new that VorskMem defines is called from other libraries, which
# these options leave alone).
function(vorsk_export_marked_only target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
  get_target_property(type ${target} TYPE)
  if(VORSK_PACKED_RELOCATIONS AND type MATCHES "SHARED_LIBRARY|MODULE_LIBRARY")
    target_link_options(${target} PRIVATE -fuse-ld=bfd LINKER:-z,pack-relative-relocs)
  endif()
endfunction()

# Packed relative relocations (DT_RELR, read by glibc from 2.36): the
# relative relocations of a library (its pointers to its own code and data:
# vtables, tables of strings) take about a bit each instead of a 24-byte
# record, and the dynamic loader applies them in a tight loop. GNU ld writes
# them with the version dependency glibc asks for; lld 14 and mold 1.10 do
# not, so shared libraries are linked with GNU ld when it can (fuzzing
# builds, which never time a start-up, keep the faster linker).
if(NOT VORSK_FUZZ)
  include(CheckLinkerFlag)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=bfd)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VORSK_PACKED_RELOCATIONS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

# vorsk_library_soname(<variable> <library file>)
# The name the dynamic loader knows a library by (its SONAME), for code that
# opens an optional library with dlopen at first use instead of linking it.
function(vorsk_library_soname variable library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no SONAME in ${library}")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# vorsk_runtime_first(<program>)
# For a program whose libraries use the memory pool (every program of
# vorsk_add_program does): the pool and the C++ runtime come first in its
# library search order, the pool before the runtime so that its operator
# new is the program's. The runtime's own thousand-odd symbol lookups at
# each start, and every library's lookups of runtime symbols, then stop at
# the third object searched rather than past all the program's libraries.
function(vorsk_runtime_first target)
  target_link_options(${target} PRIVATE $<TARGET_FILE:VorskMem> -lstdc++)
  add_dependencies(${target} VorskMem)
endfunction()

# vorsk_add_program(<target> SOURCES ... [LINK ...])
function(vorsk_add_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  vorsk_runtime_first(${target})
endfunction()

# vorsk_add_tests(<name> SOURCES ... [LINK ...])
# One test executable; each GoogleTest case becomes a CTest test, listed
# when the tests run so that the build does not have to run them.
function(vorsk_add_tests name)
  if(NOT VORSK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} VorskTestSupport VorskTestMain GTest::gtest)
  if(VORSK_TEST_COMPILE_OPTIONS)
    target_compile_options(${name} PRIVATE ${VORSK_TEST_COMPILE_OPTIONS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${name})
endfunction()

# vorsk_add_message_catalogue(<target> <source.msg>)
# Compiles a readable message source into the binary catalogue image and
# adds to <target> a source that registers the image when the library
# loads, plus a header of message ids (#include <<target>/<target>MessageIds.h>).
function(vorsk_add_message_catalogue target source)
  get_filename_component(source_path ${source} ABSOLUTE)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(out_cpp ${out_dir}/${target}Catalogue.cpp)
  set(out_h ${out_dir}/include/${target}/${target}MessageIds.h)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_h}
    COMMAND VorskMessageCompiler ${source_path} ${out_cpp} ${out_h}
    DEPENDS VorskMessageCompiler ${source_path}
    COMMENT "Compiling message catalogue ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp} ${out_h})
  target_include_directories(${target} PUBLIC ${out_dir}/include)
endfunction()
