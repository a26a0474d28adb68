# cmake -DOUT=file -DSOURCE_DIR=tree -DGIT=git -P source_date_stamp.cmake:
# OUT holds the date the archives' entries carry (cmake/source_date.cmake),
# written only when it changes, so that the archives are made again after a
# commit and not on every build.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL "${epoch}\n")
  file(WRITE ${OUT} "${epoch}\n")
endif()
