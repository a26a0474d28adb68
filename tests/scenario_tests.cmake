# One scenario of the DOSBox or the wine runner as a ctest test of its own
# (the runners' tables leave such scenarios out). Without dosbox, wine or
# the programs the test is skipped with the reason (status 77); under CI
# (the CI environment variable set) that fails. A build that leaves a
# platform out on purpose (-DMERVOX_DOS=OFF, -DMERVOX_WINDOWS=OFF) has no
# such test at all.

# What every runner that can skip is given under CI, where a missing tool
# must fail the test instead: the one place CI is told apart. The runners
# end through tests/lib/harness.py's cannot_run either way.
set(MERVOX_REQUIRED_UNDER_CI "")
if(DEFINED ENV{CI})
  set(MERVOX_REQUIRED_UNDER_CI --required)
endif()

# A test whose platform is not there to run it, skipped (or failed) with why.
function(mervox_missing_test name label why)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/lib/cannot_run.py "${why}"
            ${MERVOX_REQUIRED_UNDER_CI})
  set_tests_properties(${name} PROPERTIES LABELS ${label} SKIP_RETURN_CODE 77)
endfunction()

# mervox_dosbox_scenario_test(NAME SCENARIO [ARGS...]): SCENARIO of
# run_dosbox.py, with its further arguments (--disk hdd).
function(mervox_dosbox_scenario_test name scenario)
  if(NOT MERVOX_DOS)
    return()
  endif()
  find_program(DOSBOX_EXECUTABLE dosbox)
  if(NOT MERVOX_DOS_PROGRAMS)
    mervox_missing_test(${name} dosbox "the DOS programs are not built")
  elseif(NOT DOSBOX_EXECUTABLE)
    mervox_missing_test(${name} dosbox "dosbox is not installed")
  else()
    add_test(NAME ${name}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/dosbox/run_dosbox.py
              ${MERVOX_DOS_DIR} --dosbox ${DOSBOX_EXECUTABLE} ${scenario} ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS dosbox TIMEOUT 300)
  endif()
endfunction()

# mervox_wine_scenario_test(NAME SCENARIO): SCENARIO of run_wine.py.
function(mervox_wine_scenario_test name scenario)
  if(NOT MERVOX_WINDOWS)
    return()
  endif()
  if(NOT MERVOX_WINDOWS_PROGRAMS)
    mervox_missing_test(${name} wine "the Windows programs are not built")
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/wine/run_wine.py
            ${MERVOX_WINDOWS_DIR} ${scenario} ${MERVOX_REQUIRED_UNDER_CI})
  set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 600 SKIP_RETURN_CODE 77)
endfunction()
