# IN compressed to OUT with gzip -9n, as Debian wants its manual pages and changelogs (-n keeps
# the name and time out of the header, so that equal files stay equal). With SCDOC, IN is first
# made a manual page from scdoc, @VERSION@ replaced by VERSION and dated by EPOCH (the release's
# date, not the build's).
#   cmake -DGZIP=gzip -DIN=file -DOUT=file.gz [-DSCDOC=scdoc -DVERSION=1.0 -DEPOCH=0] -P compress.cmake
cmake_minimum_required(VERSION 3.25)
set(source ${IN})
if(SCDOC)
  file(READ ${IN} text)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
  file(WRITE ${OUT}.scd "${text}")
  set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUT}.scd OUTPUT_FILE ${OUT}.roff RESULT_VARIABLE failed)
  file(REMOVE ${OUT}.scd)
  if(failed)
    file(REMOVE ${OUT}.roff)
    message(FATAL_ERROR "scdoc failed on ${IN}")
  endif()
  set(source ${OUT}.roff)
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${source} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(SCDOC)
  file(REMOVE ${source})
endif()
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
