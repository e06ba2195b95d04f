# The Debian package of the server (scripts/package.sh builds it with
# CPack from a build folder): what `cmake --install` installs, with the
# prefix /usr, its dependencies found by dpkg-shlibdeps from the libraries
# the programs and libraries need, and the maintainer scripts of
# scripts/package/: postinst registers the service (KytoService -Register
# -Automatic), prerm unregisters it, postrm takes the registry's empty
# folder at a purge. Installing the package and then
# "systemctl start kyto" is the whole installation.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kyto)
set(CPACK_PACKAGE_VERSION 3.5.0)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "Kyto maintainers <maintainers@kyto.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document search server")
set(CPACK_PACKAGE_DESCRIPTION
    "Kyto crawls file shares, web sites and mail stores, converts what it finds\n"
    "(office documents, PDF, RTF, HTML, XML, archives, text) into text with\n"
    "summaries and key phrases, indexes it with each document's access rights,\n"
    "and answers queries with ranking, highlighting and per-user security.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, and systemd for systemd-sysusers, which the
# registration runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/scripts/package/postinst;${CMAKE_SOURCE_DIR}/scripts/package/prerm;${CMAKE_SOURCE_DIR}/scripts/package/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The files Debian asks of every package.
install(FILES ${CMAKE_SOURCE_DIR}/scripts/package/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kyto)
set(kyto_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${kyto_changelog}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/scripts/package/changelog > ${kyto_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/package/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(KytoPackageFiles ALL DEPENDS ${kyto_changelog})
add_dependencies(KytoInstallables KytoPackageFiles)
install(FILES ${kyto_changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kyto)

include(CPack)
