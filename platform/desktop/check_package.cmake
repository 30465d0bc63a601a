# Builds the Debian packages (velmora and velmora-tools) from the build tree into a scratch
# folder and checks their sections, their computed library dependencies, that their file lists
# hold every installed path, that lintian reports no error and that the desktop entry validates
# (each where the tool is installed); and that an install's manifest lists the libexec link.
set(out ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${out})
file(MAKE_DIRECTORY ${out})
execute_process(COMMAND ${CPACK} -G DEB -B ${out} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB debs ${out}/*.deb)
file(GLOB saverDeb ${out}/velmora_*.deb)
file(GLOB toolsDeb ${out}/velmora-tools_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 2 OR NOT saverDeb OR NOT toolsDeb)
  message(FATAL_ERROR "expected velmora and velmora-tools in ${out}, found: ${debs}")
endif()

# check_deb(DEB SECTION PATH...): the package holds each path and its section and library
# dependencies are as they should be.
function(check_deb deb section)
  execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE files RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${deb} failed")
  endif()
  foreach(path ${ARGN})
    string(REPLACE "." "\\." pattern "${path}")
    if(NOT files MATCHES " ${pattern}( -> [^\n]+)?\n")
      message(FATAL_ERROR "${deb} lacks ${path}:\n${files}")
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb -f ${deb} Section Depends OUTPUT_VARIABLE fields)
  if(NOT fields MATCHES "Section: ${section}")
    message(FATAL_ERROR "the section of ${deb} is not ${section}:\n${fields}")
  endif()
  if(NOT fields MATCHES "Depends: .*libsdl2")
    message(FATAL_ERROR "the library dependencies of ${deb} were not computed:\n${fields}")
  endif()
endfunction()

check_deb(${saverDeb} x11 ./usr/bin/velmora ./usr/libexec/xscreensaver/velmora ./usr/lib/velmora/velmora-dialog.so
          ./usr/share/xscreensaver/config/velmora.xml
          ./usr/share/applications/screensavers/velmora.desktop ./usr/share/man/man6/velmora.6.gz
          ./usr/share/doc/velmora/copyright ./usr/share/doc/velmora/changelog.gz)
check_deb(${toolsDeb} utils ./usr/bin/velmora-tool ./usr/share/man/man1/velmora-tool.1.gz
          ./usr/share/doc/velmora-tools/copyright ./usr/share/doc/velmora-tools/changelog.gz)
execute_process(COMMAND dpkg-deb -c ${saverDeb} OUTPUT_VARIABLE files)
if(files MATCHES "velmora-tool")
  message(FATAL_ERROR "velmora-tool belongs to velmora-tools only:\n${files}")
endif()
# The copyright file states the licence in the machine-readable form.
execute_process(COMMAND dpkg-deb --fsys-tarfile ${saverDeb} COMMAND tar -xO ./usr/share/doc/velmora/copyright
                OUTPUT_VARIABLE copyright)
if(NOT copyright MATCHES "\nLicense: Expat\n" OR NOT copyright MATCHES "Copyright: 2026 the Velmora authors")
  message(FATAL_ERROR "the copyright file does not state the MIT (Expat) licence:\n${copyright}")
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --allow-root ${saverDeb} ${toolsDeb} OUTPUT_VARIABLE report
                  ERROR_VARIABLE report)
  if(report MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors:\n${report}")
  endif()
else()
  message(STATUS "lintian is not installed: the package's lint is not checked")
endif()

execute_process(COMMAND dpkg-deb -x ${saverDeb} ${out}/tree RESULT_VARIABLE rc)
# The packaged (stripped) program finds its dialog module where the package puts it: without a
# display the dialog itself reports that it needs one.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY VELMORA_NO_MESSAGE_BOX=1
                        XDG_CONFIG_HOME=${out}/config ${out}/tree/usr/bin/velmora /c
                OUTPUT_VARIABLE dialogOut ERROR_VARIABLE dialogOut)
if(NOT dialogOut MATCHES "The configuration dialog needs a display")
  message(FATAL_ERROR "the packaged program does not load its dialog module:\n${dialogOut}")
endif()
set(entry ${out}/tree/usr/share/applications/screensavers/velmora.desktop)
file(READ ${entry} entryText)
if(NOT entryText MATCHES "\nExec=/usr/libexec/xscreensaver/velmora -root\n")
  message(FATAL_ERROR "the desktop entry does not name the installed program:\n${entryText}")
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE report
                  ERROR_VARIABLE report)
  if(NOT rc EQUAL 0 OR report MATCHES "error:")
    message(FATAL_ERROR "desktop-file-validate:\n${report}")
  endif()
else()
  message(STATUS "desktop-file-validate is not installed: the desktop entry is not validated")
endif()

# An install somewhere else lists every file it made, the libexec link included.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${out}/prefix --component saver
                RESULT_VARIABLE rc OUTPUT_QUIET)
set(manifest ${BUILD_DIR}/install_manifest_saver.txt)
file(READ ${manifest} listed)
file(REMOVE ${manifest})
foreach(path bin/velmora lib/velmora/velmora-dialog.so libexec/xscreensaver/velmora
             share/applications/screensavers/velmora.desktop share/man/man6/velmora.6.gz)
  if(NOT listed MATCHES "${out}/prefix/${path}(\n|$)")
    message(FATAL_ERROR "install_manifest.txt lacks ${path}:\n${listed}")
  endif()
endforeach()
file(READ ${out}/prefix/share/applications/screensavers/velmora.desktop entryText)
if(NOT entryText MATCHES "\nTryExec=${out}/prefix/libexec/xscreensaver/velmora\n")
  message(FATAL_ERROR "the desktop entry does not follow the prefix:\n${entryText}")
endif()
file(REMOVE_RECURSE ${out})
