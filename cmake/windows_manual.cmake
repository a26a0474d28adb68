# cmake -DIN=manual -DSECTION=section -DOUT=file -P windows_manual.cmake:
# the manual with the Windows section appended (unless the manual already
# holds the section's first line), with "\r\n" line ends.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
if(EXISTS "${SECTION}")
  file(READ ${SECTION} section)
  string(REPLACE "\r\n" "\n" section "${section}")
  string(REGEX MATCH "^[^\n]*" heading "${section}")
  string(FIND "${text}" "${heading}" at)
  if(at EQUAL -1)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(text "${text}\n\n\n${section}")
  endif()
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
