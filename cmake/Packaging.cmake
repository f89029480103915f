# Install rules and the Debian package (cpack -G DEB in the build folder). The program finds
# its page script in share/pontuaro beside its bin folder and keeps each user's installation
# files in the user's data folder.
include(GNUInstallDirs)

# cpack packages what is built: installing must not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS pontuaro pontuaro-cfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/pagescript/js.abr DESTINATION ${CMAKE_INSTALL_DATADIR}/pontuaro)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pontuaro.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/resources/logo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME pontuaro.png)
# Debian keeps manual pages compressed; -n leaves the time out, so that builds compare.
set(PONTUARO_MAN_PAGE ${PROJECT_BINARY_DIR}/packaging/pontuaro.1)
add_custom_command(OUTPUT ${PONTUARO_MAN_PAGE}.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/pontuaro.1
                           ${PONTUARO_MAN_PAGE}
                   COMMAND gzip -9nf ${PONTUARO_MAN_PAGE}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/pontuaro.1 VERBATIM)
add_custom_target(pontuaro-man ALL DEPENDS ${PONTUARO_MAN_PAGE}.gz)
install(FILES ${PONTUARO_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pontuaro)

set(CPACK_PACKAGE_NAME pontuaro)
set(CPACK_PACKAGE_VENDOR "Pontuaro")
set(CPACK_PACKAGE_CONTACT "Pontuaro <suporte@pontuaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Programa de fidelidade (cashback) da loja no WhatsApp")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the ERP's database driver, the
# browser's resources and Qt's own Portuguese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-mysql, libqt6webenginecore6-bin, qt6-translations-l10n, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
include(CPack)
