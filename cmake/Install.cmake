# The Linux installation, laid out as Debian lays out programs: the two commands in
# bin/, the plug-in in libexec/ferrolan/ (ferrolan-term finds it there from its own
# folder), manual pages and shell completions made at build time from the programs'
# own --help texts, the systemd user unit that receives in the background, the README
# and the copyright file. Then the Debian package of exactly that (cpack; the package
# preset, tools/ferrolan.sh package).
include(GNUInstallDirs)

set(ferrolan_plugin_dir ${CMAKE_INSTALL_LIBEXECDIR}/ferrolan)
file(RELATIVE_PATH ferrolan_plugin_from_bin /${CMAKE_INSTALL_BINDIR} /${ferrolan_plugin_dir})
target_compile_definitions(ferrolan_term_lib PRIVATE FERROLAN_PLUGIN_FOLDER="${ferrolan_plugin_from_bin}")

# Manual pages and completions: generated from the freshly built programs' --help, so
# they say what the programs say. Made only where the programs run (not when
# cross-building).
set(ferrolan_help_dir ${CMAKE_BINARY_DIR}/help)
set(ferrolan_help_outputs
    ${ferrolan_help_dir}/ferrolan-cli.1.gz ${ferrolan_help_dir}/ferrolan-term.1.gz
    ${ferrolan_help_dir}/ferrolan-cli.bash ${ferrolan_help_dir}/_ferrolan-cli ${ferrolan_help_dir}/ferrolan-cli.fish)
add_custom_command(
  OUTPUT ${ferrolan_help_outputs}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/help-files ${ferrolan_help_dir} ${PROJECT_VERSION}
          $<TARGET_FILE:ferrolan-cli> $<TARGET_FILE:ferrolan-term>
  DEPENDS ferrolan-cli ferrolan-term ${CMAKE_SOURCE_DIR}/tools/help-files ${CMAKE_SOURCE_DIR}/tools/man-page
          ${CMAKE_SOURCE_DIR}/dist/ferrolan-cli.bash.in ${CMAKE_SOURCE_DIR}/dist/_ferrolan-cli.in
          ${CMAKE_SOURCE_DIR}/dist/ferrolan-cli.fish.in
  COMMENT "Manual pages and shell completions from the --help texts"
  VERBATIM)
add_custom_target(ferrolan_help_files ALL DEPENDS ${ferrolan_help_outputs})

configure_file(${CMAKE_SOURCE_DIR}/dist/ferrolan-receive.service.in ${ferrolan_help_dir}/ferrolan-receive.service
               @ONLY)

install(TARGETS ferrolan-cli ferrolan-term RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ferrolan RUNTIME DESTINATION ${ferrolan_plugin_dir})
install(FILES ${ferrolan_help_dir}/ferrolan-cli.1.gz ${ferrolan_help_dir}/ferrolan-term.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ferrolan_help_dir}/ferrolan-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ferrolan-cli)
install(FILES ${ferrolan_help_dir}/_ferrolan-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${ferrolan_help_dir}/ferrolan-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# systemd looks for user units of packages in /usr/lib/systemd/user, whatever the
# architecture's library folder is.
install(FILES ${ferrolan_help_dir}/ferrolan-receive.service DESTINATION lib/systemd/user)
# Debian's folder of a package's documents is named after the package.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/dist/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ferrolan)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrolan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send and receive files and texts with LocalSend devices on the LAN")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Ferrolan sends files, folders and typed texts to devices on the local network that\n"
       "speak the open LocalSend v2 protocol and receives from them, over HTTPS with a\n"
       "self-signed certificate as the device's identity. ferrolan-cli is the engine on the\n"
       "command line and ferrolan-term the launcher plug-in in a terminal; a systemd user\n"
       "unit receives from trusted devices in the background.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ferrolan developers <ferrolan@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library dependencies as dpkg-shlibdeps reads them from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
