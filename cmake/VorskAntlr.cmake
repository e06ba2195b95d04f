# ANTLR 2 grammars: the C++ lexers and parsers are generated at build time
# with the ANTLR 2.7.7 tool and run on its C++ runtime.
#
#   vorsk_add_antlr_grammar(<target> <grammar.g> [CALLERS <source>...])
#
# Generates the classes of <grammar.g> into the build tree, adds their
# sources to <target> (compiled without warnings: the code is the tool's,
# not ours), puts the generated headers on <target>'s private include path
# and links the runtime privately. The runtime is a static archive; none of
# its symbols, nor those of the generated classes, is exported from
# <target>, so every library that carries a grammar has its own copy and
# none leaks into the others. The runtime's headers must stay behind the
# library's own interface: include the generated headers only from private
# sources, and list those sources as CALLERS so that what they instantiate
# from the runtime's headers stays private too.
#
# The generated files are named after the grammar's classes: <Class>.cpp
# and <Class>.hpp for each "class <Class> extends Lexer|Parser|TreeParser",
# and <Vocabulary>TokenTypes.hpp/.txt for each exported vocabulary (the
# class's "exportVocab" option, else the class's own name). A vocabulary a
# class imports ("importVocab = <Vocabulary>") that is not exported by the
# grammar itself is read from <Vocabulary>TokenTypes.txt beside the grammar:
# that is how a grammar pins its token numbers.

include_guard(GLOBAL)

find_program(VORSK_ANTLR2_TOOL NAMES runantlr antlr2)
find_file(VORSK_ANTLR2_JAR NAMES antlr.jar PATHS /usr/share/java NO_DEFAULT_PATH)
find_path(VORSK_ANTLR2_INCLUDE_DIR NAMES antlr/CharScanner.hpp)
# The position-independent build of the runtime: it goes into shared libraries.
find_library(VORSK_ANTLR2_LIBRARY NAMES antlr-pic)

# The command is cached so that grammars in every folder see it (the guard
# above includes this file once for the whole project).
if(VORSK_ANTLR2_TOOL)
  set(VORSK_ANTLR2_COMMAND ${VORSK_ANTLR2_TOOL} CACHE INTERNAL "The ANTLR 2 tool")
elseif(VORSK_ANTLR2_JAR)
  find_package(Java REQUIRED COMPONENTS Runtime)
  set(VORSK_ANTLR2_COMMAND ${Java_JAVA_EXECUTABLE} -cp ${VORSK_ANTLR2_JAR} antlr.Tool CACHE INTERNAL
      "The ANTLR 2 tool")
else()
  message(FATAL_ERROR "The ANTLR 2 tool (Debian package antlr) is missing")
endif()
if(NOT VORSK_ANTLR2_INCLUDE_DIR OR NOT VORSK_ANTLR2_LIBRARY)
  message(FATAL_ERROR "The ANTLR 2 C++ runtime (Debian package libantlr-dev) is missing")
endif()

if(NOT TARGET Antlr2::Runtime)
  add_library(Antlr2::Runtime STATIC IMPORTED GLOBAL)
  set_target_properties(Antlr2::Runtime PROPERTIES
    IMPORTED_LOCATION ${VORSK_ANTLR2_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VORSK_ANTLR2_INCLUDE_DIR})
endif()

# Sets <out_var> to the generated file names of <grammar> (no directory).
function(_vorsk_antlr_outputs grammar out_var)
  file(STRINGS ${grammar} lines)
  set(outputs "")
  set(current_class "")
  set(current_vocab "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*class[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+extends[ \t]+(Lexer|Parser|TreeParser)")
      if(current_class)
        list(APPEND outputs ${current_vocab}TokenTypes.hpp ${current_vocab}TokenTypes.txt)
      endif()
      set(current_class ${CMAKE_MATCH_1})
      set(current_vocab ${CMAKE_MATCH_1})
      list(APPEND outputs ${current_class}.cpp ${current_class}.hpp)
    elseif(current_class AND line MATCHES "^[ \t]*exportVocab[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      set(current_vocab ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(current_class)
    list(APPEND outputs ${current_vocab}TokenTypes.hpp ${current_vocab}TokenTypes.txt)
  endif()
  if(NOT outputs)
    message(FATAL_ERROR "${grammar} declares no lexer or parser class")
  endif()
  list(REMOVE_DUPLICATES outputs)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

function(vorsk_add_antlr_grammar target grammar)
  cmake_parse_arguments(ARG "" "" "CALLERS" ${ARGN})
  get_filename_component(grammar_path ${grammar} ABSOLUTE)
  get_filename_component(grammar_name ${grammar} NAME_WE)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/antlr/${grammar_name})
  file(MAKE_DIRECTORY ${out_dir})

  _vorsk_antlr_outputs(${grammar_path} names)

  # Imported vocabularies kept beside the grammar: the tool reads them from
  # its output folder.
  get_filename_component(grammar_dir ${grammar_path} DIRECTORY)
  file(STRINGS ${grammar_path} import_lines REGEX "^[ \t]*importVocab[ \t]*=")
  set(vocabularies "")
  foreach(line IN LISTS import_lines)
    if(line MATCHES "importVocab[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      set(vocabulary ${grammar_dir}/${CMAKE_MATCH_1}TokenTypes.txt)
      if(EXISTS ${vocabulary})
        list(APPEND vocabularies ${vocabulary})
      endif()
    endif()
  endforeach()
  set(copy_vocabularies "")
  if(vocabularies)
    set(copy_vocabularies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${vocabularies} ${out_dir})
  endif()
  set(outputs "")
  set(sources "")
  foreach(name IN LISTS names)
    list(APPEND outputs ${out_dir}/${name})
    if(name MATCHES "\\.cpp$")
      list(APPEND sources ${out_dir}/${name})
    endif()
  endforeach()

  add_custom_command(
    OUTPUT ${outputs}
    ${copy_vocabularies}
    COMMAND ${VORSK_ANTLR2_COMMAND} -o ${out_dir} ${grammar_path}
    DEPENDS ${grammar_path} ${vocabularies}
    COMMENT "Generating the ANTLR 2 recognisers of ${grammar}"
    VERBATIM)

  set(hidden -fvisibility=hidden -fvisibility-inlines-hidden)
  set_source_files_properties(${sources} PROPERTIES
    GENERATED TRUE
    COMPILE_OPTIONS "-w;${hidden}"
    SKIP_PRECOMPILE_HEADERS ON)
  if(ARG_CALLERS)
    set_source_files_properties(${ARG_CALLERS} PROPERTIES COMPILE_OPTIONS "${hidden}")
  endif()
  target_sources(${target} PRIVATE ${outputs})
  # SYSTEM: our own sources that include the generated headers stay
  # warning-free without the generated code having to be.
  target_include_directories(${target} SYSTEM PRIVATE ${out_dir})
  target_link_libraries(${target} PRIVATE Antlr2::Runtime)
  get_filename_component(runtime_archive ${VORSK_ANTLR2_LIBRARY} NAME)
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,${runtime_archive}")
endfunction()
