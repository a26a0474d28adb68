# cmake -DZIP=archive -DDIR=folder -DFILES="A;B;C" -DSOURCE_DIR=tree
#       -DGIT=git -DZIP_EXECUTABLE=zip -DTOUCH=touch -P zip.cmake
#
# ZIP holds DIR's FILES (paths from DIR, such as DEMO/HS2.OLD), in the
# order given, and nothing that depends on when or by whom it was built:
# every entry is dated by
# SOURCE_DATE_EPOCH when it is set, else by the date of the commit at
# SOURCE_DIR (1 January 2026 outside a git checkout), in UTC; no extra field
# (zip -X drops the Unix times and owner); mode 644; no folder entries. Two
# clean builds of one commit thus give the same bytes.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)

set(stage ${ZIP}.files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
foreach(name ${FILES})
  if(NOT EXISTS ${DIR}/${name})
    message(FATAL_ERROR "${DIR}/${name} is missing")
  endif()
  get_filename_component(folder ${stage}/${name} DIRECTORY)
  file(COPY ${DIR}/${name} DESTINATION ${folder}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

# zip writes DOS dates in local time.
set(ENV{TZ} UTC)
execute_process(COMMAND ${TOUCH} -d @${epoch} ${FILES}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "touch -d @${epoch} failed")
endif()
# Made beside and renamed over ZIP, so that a reader sees the old or the
# new archive, never half of one.
set(partial ${ZIP}.partial)
file(REMOVE ${partial})
execute_process(COMMAND ${ZIP_EXECUTABLE} -X -D -q -9 ${partial} ${FILES}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zip failed with ${result}")
endif()
file(RENAME ${partial} ${ZIP})
file(REMOVE_RECURSE ${stage})
