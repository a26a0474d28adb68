# What `cmake --install` and `cpack -G DEB` deliver on Linux: the host
# programs in bin, a manual page for each (section 1), the manual, a short
# README for users (docs/README.user, not the developers' README.md), the
# demo game folder (examples/galmere, to be tried on a copy) and the Debian
# copyright and changelog in the doc folder. The package is
# named mervox_VERSION_ARCH.deb; lintian finds no error in it
# (tests/package/deb_check.py).
include(GNUInstallDirs)

# The shipped programs of cmake/programs.cmake, each with its manual page
# docs/man/NAME.1.
mervox_programs(_installed ${MERVOX_HOST_PLATFORM} SHIPPED)
set(_pages)
foreach(program ${_installed})
  install(TARGETS ${MERVOX_PROGRAM_${program}_HOST} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND _pages docs/man/${MERVOX_PROGRAM_${program}_HOST}.1)
endforeach()

# Debian wants manual pages and changelogs compressed, and gzip -n keeps the
# name and time out of them, so that the package is the same on every build.
find_program(MERVOX_GZIP gzip REQUIRED)
set(_compressed)
set(_pages_gz)
foreach(source ${_pages} docs/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(out ${CMAKE_BINARY_DIR}/package_files/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package_files
    COMMAND ${MERVOX_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "${name}.gz")
  list(APPEND _compressed ${out})
  if(NOT source STREQUAL "docs/debian/changelog")
    list(APPEND _pages_gz ${out})
  endif()
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${_compressed})

install(FILES ${_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/manual.txt docs/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/README.user DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
install(DIRECTORY examples/galmere DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
install(FILES ${CMAKE_BINARY_DIR}/package_files/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME mervox)
set(CPACK_PACKAGE_VENDOR "MERVOX maintainers")
set(CPACK_PACKAGE_CONTACT "MERVOX maintainers <maintainers@users.noreply.c-seed-124cb6fb.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "joystick patches for the Galmere flight simulator's executables")
set(CPACK_PACKAGE_DESCRIPTION
    "Two console tools that patch the executables of the Galmere flight
simulator in place, run from the game's main directory: mervox2 installs
one of three variants of the high sensitivity joystick routine (original,
dampened, bypass) in every copy it finds; mervox finds the joystick
routine and installs the patched or the original one. The routines are
described by small template files made for the game's version, which are
not part of this package.

On Linux mervox calibrates a simulated game port (latency counter 384) and
says so; the real calibration is MERVOX.COM on a DOS machine or in DOSBox.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
