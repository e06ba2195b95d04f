# pavex_add_version_block(<target>
#     [PRODUCT_CODE code] [PRODUCT_NAME name] [FILE_DESCRIPTION text]
#     [INTERNAL_NAME name] [ORIGINAL_FILENAME name] [COMPANY name]
#     [COPYRIGHT text] [LANGUAGE ENU] [VERSION a.b.c] [BUILD n]
#     [PRODUCT_VERSION "code version language"])
# Gives the target a version block in its ELF section ".kyto_version", read
# back by Pavex::TFileVersionInfo and Pavex::TMarivellVersionInfo: file
# version VERSION.BUILD, the product version text "<code> <a.b> <language>"
# unless given, and the named texts of the string table (language 0409, code
# page 04E4).
set(KYTO_VERSION "1.0.0" CACHE STRING "The version of the desktop programs (a.b.c)")
if(DEFINED ENV{KYTO_BUILD_NUMBER})
  set(kyto_build_default "$ENV{KYTO_BUILD_NUMBER}")
else()
  set(kyto_build_default "0")
endif()
set(KYTO_BUILD_NUMBER "${kyto_build_default}" CACHE STRING "The build number of the desktop programs")

function(pavex_add_version_block target)
  cmake_parse_arguments(ARG ""
    "PRODUCT_CODE;PRODUCT_NAME;FILE_DESCRIPTION;INTERNAL_NAME;ORIGINAL_FILENAME;COMPANY;COPYRIGHT;LANGUAGE;VERSION;BUILD;PRODUCT_VERSION"
    "" ${ARGN})
  foreach(pair "VERSION;${KYTO_VERSION}" "BUILD;${KYTO_BUILD_NUMBER}" "PRODUCT_CODE;${target}"
               "PRODUCT_NAME;${target}" "FILE_DESCRIPTION;${target}" "INTERNAL_NAME;${target}"
               "ORIGINAL_FILENAME;$<TARGET_FILE_NAME:${target}>" "COMPANY;Marivell"
               "COPYRIGHT;Copyright (C) Marivell" "LANGUAGE;ENU")
    list(GET pair 0 key)
    list(GET pair 1 value)
    if(NOT DEFINED ARG_${key} OR "${ARG_${key}}" STREQUAL "")
      set(ARG_${key} "${value}")
    endif()
  endforeach()
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" short_version "${ARG_VERSION}")
  if(NOT ARG_PRODUCT_VERSION)
    set(ARG_PRODUCT_VERSION "${ARG_PRODUCT_CODE} ${short_version} ${ARG_LANGUAGE}")
  endif()
  set(file_version "${ARG_VERSION}.${ARG_BUILD}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}VersionBlock.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND PavexVersionBlockCompiler ${out} --file-version ${file_version}
            --string "CompanyName=${ARG_COMPANY}"
            --string "FileDescription=${ARG_FILE_DESCRIPTION}"
            --string "InternalName=${ARG_INTERNAL_NAME}"
            --string "LegalCopyright=${ARG_COPYRIGHT}"
            --string "OriginalFileName=${ARG_ORIGINAL_FILENAME}"
            --string "ProductName=${ARG_PRODUCT_NAME}"
            --string "ProductVersion=${ARG_PRODUCT_VERSION}"
            --string "FileVersion=${file_version}"
            --string "BuildNumber=${ARG_BUILD}"
    DEPENDS PavexVersionBlockCompiler
    COMMENT "Writing the version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # The block is never referenced: no unity batch merges it away.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
