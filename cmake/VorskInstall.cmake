# What `cmake --install` installs, and where, below the prefix (/usr for
# the Debian package, /usr/local by default):
#
#   sbin/KytoService                     the service program
#   bin/kie                              the index from the command line
#   bin/KytoScript                       the runner of administration scripts
#   lib/kyto/                            every shared library, the PDF reader
#                                        module, and the programs the
#                                        libraries start from their own
#                                        folder (KytoConverter,
#                                        KytoConverterHost)
#   share/kyto/Instance/                 the definitions and the default
#                                        instance's stop words: the folder the
#                                        registration's InstallationPath names
#   share/kyto/examples/                 the administration and search scripts
#                                        of scripts/examples/
#   lib/systemd/system/KYTO3_5.service   the default instance's unit
#
# Programs find the libraries through their run path ($ORIGIN/../lib/kyto,
# or $ORIGIN beside them). The machine's keys (/etc/kyto/registry), the
# converter account (/etc/sysusers.d) and the alias and enabling links are
# written by the registration ("KytoService -Register", which the package
# runs after installing), the data under /var/lib/kyto by the service.
# Call vorsk_install_rules() once every deliverable folder is added.

include(GNUInstallDirs)

set(KYTO_INSTALL_LIBDIR lib/kyto)
set(KYTO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kyto)
set(KYTO_INSTALL_UNITDIR lib/systemd/system)

# vorsk_install_program(<target> <destination>)
function(vorsk_install_program target destination)
  if(NOT TARGET ${target})
    return()
  endif()
  if(destination STREQUAL KYTO_INSTALL_LIBDIR OR destination STREQUAL "${KYTO_INSTALL_LIBDIR}")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  else()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KYTO_INSTALL_LIBDIR}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  add_dependencies(KytoInstallables ${target})
endfunction()

# Everything the install takes, built by one target (KytoInstallables), as
# scripts/package.sh builds it.
function(vorsk_install_rules)
  add_custom_target(KytoInstallables)
  get_property(libraries GLOBAL PROPERTY VORSK_LIBRARIES)
  foreach(library IN LISTS libraries ITEMS ZorvoPDFReader)
    if(TARGET ${library})
      set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${library} LIBRARY DESTINATION ${KYTO_INSTALL_LIBDIR})
      add_dependencies(KytoInstallables ${library})
    endif()
  endforeach()
  vorsk_install_program(KytoService ${CMAKE_INSTALL_SBINDIR})
  vorsk_install_program(kie ${CMAKE_INSTALL_BINDIR})
  vorsk_install_program(KytoScript ${CMAKE_INSTALL_BINDIR})
  vorsk_install_program(KytoConverter ${KYTO_INSTALL_LIBDIR})
  vorsk_install_program(KytoConverterHost ${KYTO_INSTALL_LIBDIR})
  vorsk_install_program(KytoPDFReader ${KYTO_INSTALL_LIBDIR})

  install(FILES ${CMAKE_SOURCE_DIR}/Instance/config/Defaults.xml DESTINATION ${KYTO_INSTALL_DATADIR}/Instance)
  install(FILES ${CMAKE_SOURCE_DIR}/Instance/config/StopWords.txt DESTINATION ${KYTO_INSTALL_DATADIR}/Instance/default)
  file(GLOB examples ${CMAKE_SOURCE_DIR}/scripts/examples/*.js)
  install(FILES ${examples} ${CMAKE_SOURCE_DIR}/scripts/examples/README.md DESTINATION ${KYTO_INSTALL_DATADIR}/examples)

  # The unit names the program where it is installed: written when the
  # install runs, for the prefix it runs with (CPack's is /usr).
  set(template ${CMAKE_SOURCE_DIR}/KytoService/data/KYTO3_5.service.in)
  install(CODE "
    set(KYTO_SERVICE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}/KytoService\")
    set(kyto_unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KYTO_INSTALL_UNITDIR}/KYTO3_5.service\")
    message(STATUS \"Installing: \${kyto_unit}\")
    configure_file(\"${template}\" \"\${kyto_unit}\" @ONLY)
    file(CHMOD \"\${kyto_unit}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${kyto_unit}\")
  ")
endfunction()
