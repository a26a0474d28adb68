# include(source_date.cmake) with SOURCE_DIR and GIT set: epoch, the date
# every entry of the archives carries: SOURCE_DATE_EPOCH when it is set,
# else the date of the commit at SOURCE_DIR (1 January 2026 outside a git
# checkout), rounded down to an even second. Used by cmake/zip.cmake and
# cmake/source_date_stamp.cmake.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(epoch "")
  if(GIT)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result ERROR_QUIET)
    if(NOT git_result EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600)
  endif()
endif()

# DOS dates count in two-second steps, and zip rounds an odd second up:
# an even second is the same date in every zip reader.
math(EXPR epoch "${epoch} - ${epoch} % 2")
