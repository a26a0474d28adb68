# cmake -DIN=text -DOUT=file -P crlf.cmake: copies a text with "\r\n" line
# ends, as DOS's TYPE and EDIT expect them.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
