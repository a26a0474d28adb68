# dos_check: compiles every core source with the DOS programs' flags and
# compiler (compile only), on every build, so that nothing the DOS programs
# cannot take creeps into the core. Included by cmake/dos.cmake once the
# compiler has passed its probe with MERVOX_DOS_CXX_FLAGS.
set(_stamps)
foreach(src ${MERVOX_CORE_SOURCES})
  file(RELATIVE_PATH rel ${MERVOX_ROOT} ${src})
  string(MAKE_C_IDENTIFIER ${rel} id)
  set(stamp ${CMAKE_BINARY_DIR}/dos_check/${id}.o)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos_check
    COMMAND ${MERVOX_DOS_CXX} ${MERVOX_DOS_CXX_FLAGS} -I${MERVOX_ROOT} -I${MERVOX_ROOT}/platform/dos
            -c ${src} -o ${stamp}
    DEPENDS ${src}
    IMPLICIT_DEPENDS CXX ${src}
    COMMENT "DOS flags: ${rel}"
    VERBATIM)
  list(APPEND _stamps ${stamp})
endforeach()
add_custom_target(dos_check ALL DEPENDS ${_stamps})
