# mervox_distribution(TARGET DIR ZIP BUILT_BY FILE...): DIR/MERVOX.TXT,
# docs/manual.txt with CR LF line ends (as TYPE and Notepad expect), and ZIP
# holding exactly FILE... (in DIR, made by the target BUILT_BY) and
# MERVOX.TXT, in that order; the target TARGET makes both. The manual is not
# called MANUAL.TXT: the user copies the files into the game's folder, where
# the game may well have a MANUAL.TXT of its own.
#
# The zip is the same bytes on every clean build of one commit (cmake/zip.cmake
# says how); it is made again on every build, so that its dates follow the
# commit.
find_program(MERVOX_ZIP_EXECUTABLE zip)
find_program(MERVOX_TOUCH_EXECUTABLE touch)
find_package(Git QUIET)

function(mervox_distribution target dir zip built_by)
  set(files ${ARGN} MERVOX.TXT)
  set(manual ${dir}/MERVOX.TXT)
  list(JOIN files ", " listed)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/docs/manual.txt -DOUT=${manual}
            -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual.txt ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    COMMENT "${manual} with CR LF line ends"
    VERBATIM)
  add_custom_target(${target}_manual DEPENDS ${manual})
  if(NOT MERVOX_ZIP_EXECUTABLE OR NOT MERVOX_TOUCH_EXECUTABLE)
    message(WARNING "${zip} skipped: zip or touch not found; install zip")
    add_custom_target(${target} ALL DEPENDS ${manual})
    return()
  endif()
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DDIR=${dir} "-DFILES=${files}"
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DGIT=${GIT_EXECUTABLE}
            -DZIP_EXECUTABLE=${MERVOX_ZIP_EXECUTABLE} -DTOUCH=${MERVOX_TOUCH_EXECUTABLE}
            -P ${CMAKE_SOURCE_DIR}/cmake/zip.cmake
    BYPRODUCTS ${zip}
    DEPENDS ${manual}
    COMMENT "${zip}: ${listed}"
    VERBATIM)
  add_dependencies(${target} ${built_by} ${target}_manual)
endfunction()
