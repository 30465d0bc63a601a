# Install rules and the Debian packages: velmora (the program for the shell and for screensaver
# daemons, the daemon's settings description, the desktop entry, the manual page) and
# velmora-tools (velmora-tool, which imports interiors, and its manual page).
# Included at the end of the top-level directory, once every target exists.
include(GNUInstallDirs)

set(desktop_dir ${CMAKE_SOURCE_DIR}/platform/desktop)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT saver)
# The configuration dialog's module, where the program looks for it (platform/module.cpp).
install(TARGETS velmora-dialog LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora COMPONENT saver)
install(TARGETS velmora-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Files made at build time: the manual page and the change log compressed as Debian wants them
# (gzip -n: no name or time stamp, so the bytes repeat), and the libexec link.
set(generated ${CMAKE_BINARY_DIR}/desktop)
file(MAKE_DIRECTORY ${generated}/link)
foreach(name velmora.6 velmora-tool.1 changelog)
  add_custom_command(OUTPUT ${generated}/${name}.gz
                     COMMAND gzip -9nc ${desktop_dir}/${name} > ${generated}/${name}.gz
                     DEPENDS ${desktop_dir}/${name} VERBATIM)
  list(APPEND compressed ${generated}/${name}.gz)
endforeach()
add_custom_target(velmora_desktop_files ALL DEPENDS ${compressed})

# Daemons such as xscreensaver look their programs up in libexec/xscreensaver: a relative link
# to the one program (it carries all its media, so a second copy would double the package).
# Installed as a file, it is listed in install_manifest.txt like everything else.
file(RELATIVE_PATH link_target /${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver /${CMAKE_INSTALL_BINDIR}/velmora)
file(CREATE_LINK ${link_target} ${generated}/link/velmora SYMBOLIC)
install(FILES ${generated}/link/velmora DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver COMPONENT saver)

install(FILES ${desktop_dir}/velmora.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config
        COMPONENT saver)
# The desktop entry names the program by its absolute path, which is known only when the
# prefix is (cmake --install --prefix, or the package's /usr).
install(CODE "
  set(libexec \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver\")
  configure_file(${desktop_dir}/velmora.desktop.in ${generated}/velmora.desktop @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers\"
       TYPE FILE FILES ${generated}/velmora.desktop)
" COMPONENT saver)
install(FILES ${generated}/velmora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT saver)
install(FILES ${generated}/changelog.gz ${desktop_dir}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora
        COMPONENT saver)
install(FILES ${generated}/velmora-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${generated}/changelog.gz ${desktop_dir}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora-tools COMPONENT tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ondrik Studio")
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@velmora.invalid>")
# Each package's description: its summary line, then lines of at most 80 characters, as the
# control file wants them. (A global summary would go before both packages' own.)
string(CONCAT CPACK_COMPONENT_SAVER_DESCRIPTION
    "3D screensaver: a camera tour of a lit old house of study\n"
    "A camera tours a lit, lightmapped interior drawn with OpenGL: a pendulum\n"
    "clock shows the local time, an orrery turns, plants sway, fire and steam\n"
    "rise and music plays. Runs full screen, in a window, or inside the windows\n"
    "of X11 screensaver daemons and lockers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# One package per component, each with its own name, summary and computed library dependencies.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL saver tools)
set(CPACK_DEBIAN_SAVER_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_SAVER_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_SAVER_PACKAGE_SUGGESTS "xscreensaver | xsecurelock, velmora-tools")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME velmora-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The lettering of the demo's pictures (velmora-tool bake) is drawn with the DejaVu fonts.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "velmora, fonts-dejavu-core")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "fonts-dejavu-extra")
string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "import interiors of your own into the Velmora 3D screensaver\n"
    "velmora-tool converts an interior modelled in Blender or any program that\n"
    "writes glTF 2.0 into media the velmora screensaver tours, bakes its\n"
    "lightmaps and installs it for the user; it also inspects the saver's media.")
include(CPack)

if(NOT VELMORA_SANITIZE)
  add_test(NAME desktop.config_xml COMMAND xmllint --noout ${desktop_dir}/velmora.xml)
  add_test(NAME desktop.debian_package
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -P ${desktop_dir}/check_package.cmake)
  set_tests_properties(desktop.debian_package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
