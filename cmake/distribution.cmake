# mervox_distribution(TARGET DIR ZIP BUILT_BY PROGRAM...): DIR/MANUAL.TXT,
# docs/manual.txt with CR LF line ends (as TYPE and Notepad expect), and
# ZIP holding exactly the programs (in DIR, made by the target BUILT_BY) and
# MANUAL.TXT; the target TARGET makes both.
function(mervox_distribution target dir zip built_by)
  set(programs ${ARGN})
  set(manual ${dir}/MANUAL.TXT)
  list(TRANSFORM programs PREPEND ${dir}/ OUTPUT_VARIABLE program_paths)
  list(JOIN programs ", " listed)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/docs/manual.txt -DOUT=${manual}
            -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual.txt ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    COMMENT "${manual} with CR LF line ends"
    VERBATIM)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${programs} MANUAL.TXT
    WORKING_DIRECTORY ${dir}
    DEPENDS ${built_by} ${manual} ${program_paths}
    COMMENT "${zip}: ${listed}, MANUAL.TXT"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${zip})
endfunction()
