# Install rules and the Debian package: the program for the shell and for screensaver daemons,
# the daemon's settings description, the desktop entry, the manual page.
# Included at the end of the top-level directory, once every target exists.
include(GNUInstallDirs)

set(desktop_dir ${CMAKE_SOURCE_DIR}/platform/desktop)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Daemons such as xscreensaver look their programs up in libexec/xscreensaver: a relative link
# to the one program (it carries all its media, so a second copy would double the package).
file(RELATIVE_PATH link_target /${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver /${CMAKE_INSTALL_BINDIR}/velmora)
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver\")
  file(MAKE_DIRECTORY \"\${dir}\")
  message(STATUS \"Installing: \${dir}/velmora -> ${link_target}\")
  file(CREATE_LINK ${link_target} \"\${dir}/velmora\" SYMBOLIC)
")
install(FILES ${desktop_dir}/velmora.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${desktop_dir}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES ${desktop_dir}/velmora.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ondrik Studio")
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D screensaver: a camera tour of a lit old house of study")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A camera tours a lit, lightmapped interior drawn with OpenGL: a pendulum clock shows the "
    "local time, an orrery turns, plants sway, fire and steam rise and music plays. Runs full "
    "screen, in a window, or inside the windows of X11 screensaver daemons and lockers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock")
set(CPACK_STRIP_FILES ON)
include(CPack)

if(NOT VELMORA_SANITIZE)
  add_test(NAME desktop.config_xml COMMAND xmllint --noout ${desktop_dir}/velmora.xml)
  add_test(NAME desktop.debian_package
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -P ${desktop_dir}/check_package.cmake)
  set_tests_properties(desktop.debian_package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
