# mervox_distribution(TARGET DIR ZIP BUILT_BY FILE...): DIR/MERVOX.TXT,
# docs/manual.txt with CR LF line ends (as TYPE and Notepad expect),
# DIR/DEMO/, the demo game folder examples/galmere under 8.3 names in
# capitals (DEMO\HS2.OLD, DEMO\FLIGHT\DEMO.EXE), and ZIP holding exactly
# FILE... (in DIR, made by the target BUILT_BY), MERVOX.TXT and the demo's
# files, in that order; the target TARGET makes them. The manual is not
# called MANUAL.TXT: the user copies the files into the game's folder, where
# the game may well have a MANUAL.TXT of its own.
#
# The zip is the same bytes on every clean build of one commit (cmake/zip.cmake
# says how); it is made again when one of its files changes or the date its
# entries carry does (after a commit: build/source_date_epoch).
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
  # The demo, by the names a DOS user sees; sorted, so the order is fixed.
  file(GLOB_RECURSE demo_sources RELATIVE ${CMAKE_SOURCE_DIR}/examples/galmere
       CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/galmere/*)
  list(SORT demo_sources)
  set(demo_files)
  foreach(source ${demo_sources})
    string(TOUPPER DEMO/${source} name)
    add_custom_command(OUTPUT ${dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/examples/galmere/${source} ${dir}/${name}
      DEPENDS ${CMAKE_SOURCE_DIR}/examples/galmere/${source}
      VERBATIM)
    list(APPEND demo_files ${name})
    list(APPEND files ${name})
  endforeach()
  list(TRANSFORM demo_files PREPEND ${dir}/ OUTPUT_VARIABLE demo_paths)
  add_custom_target(${target}_manual DEPENDS ${manual} ${demo_paths})
  if(NOT MERVOX_ZIP_EXECUTABLE OR NOT MERVOX_TOUCH_EXECUTABLE)
    message(WARNING "${zip} skipped: zip or touch not found; install zip")
    add_custom_target(${target} ALL DEPENDS ${manual} ${demo_paths})
    return()
  endif()
  # The date is looked up on every build, and its file touched only when
  # it changes.
  set(date ${CMAKE_BINARY_DIR}/source_date_epoch)
  if(NOT TARGET source_date)
    add_custom_target(source_date
      COMMAND ${CMAKE_COMMAND} -DOUT=${date} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
              -DGIT=${GIT_EXECUTABLE} -P ${CMAKE_SOURCE_DIR}/cmake/source_date_stamp.cmake
      BYPRODUCTS ${date}
      VERBATIM)
  endif()
  set(inputs)
  foreach(name ${files})
    list(APPEND inputs ${dir}/${name})
  endforeach()
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DDIR=${dir} "-DFILES=${files}"
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DGIT=${GIT_EXECUTABLE}
            -DZIP_EXECUTABLE=${MERVOX_ZIP_EXECUTABLE} -DTOUCH=${MERVOX_TOUCH_EXECUTABLE}
            -P ${CMAKE_SOURCE_DIR}/cmake/zip.cmake
    DEPENDS ${inputs} ${date} ${CMAKE_SOURCE_DIR}/cmake/zip.cmake
            ${CMAKE_SOURCE_DIR}/cmake/source_date.cmake
    COMMENT "${zip}: ${listed}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${zip})
  add_dependencies(${target} ${built_by} ${target}_manual source_date)
endfunction()
