# dos_check: compiles every core source with the DOS build's flags (compile
# only), so that nothing the DOS programs cannot take creeps into the core.
set(MERVOX_DOS_CXX_FLAGS
  -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-use-cxa-atexit
  -fno-stack-protector -nostdlib -Wall -Wextra -Werror)
set(MERVOX_CORE_SOURCES ${MERVOX_ENGINE_SOURCES} ${MERVOX2_SOURCES} ${MERVOX_SOURCES}
                        ${MERVOX_HARDWARE_SOURCES})
list(REMOVE_DUPLICATES MERVOX_CORE_SOURCES)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m16 -ffreestanding -x c++ -c /dev/null -o /dev/null
                RESULT_VARIABLE MERVOX_M16_RESULT OUTPUT_QUIET ERROR_QUIET)
# Compiles src with the DOS flags (and extra ones) into stamp, an object
# file that only marks the check as done.
function(dos_compile stamp src comment)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos_check
    COMMAND ${CMAKE_CXX_COMPILER} ${MERVOX_DOS_CXX_FLAGS} ${ARGN}
            -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/platform -I${CMAKE_SOURCE_DIR}/platform/dos
            -c ${src} -o ${stamp}
    DEPENDS ${src}
    IMPLICIT_DEPENDS CXX ${src}
    COMMENT "DOS flags: ${comment}"
    VERBATIM)
endfunction()

if(MERVOX_M16_RESULT EQUAL 0)
  set(MERVOX_HAVE_M16 ON)
  set(_stamps)
  foreach(src ${MERVOX_CORE_SOURCES})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(stamp ${CMAKE_BINARY_DIR}/dos_check/${id}.o)
    dos_compile(${stamp} ${src} ${rel})
    list(APPEND _stamps ${stamp})
  endforeach()
  add_custom_target(dos_check ALL DEPENDS ${_stamps})
else()
  set(MERVOX_HAVE_M16 OFF)
  message(STATUS "g++ -m16 does not work here (install g++-multilib): the DOS-flags check and the DOS programs are skipped")
endif()
