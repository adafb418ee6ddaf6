# The layer check on a small table of its own: it passes a clean one and fails, naming the file and what it
# includes, on an include upwards, an include of a file no row holds and a file no row holds, and, naming the
# files on it, on an include loop within a row (GROUP includes, the default); it fails, naming the header, on a
# header whose opening comment names another row, no row or its row twice (GROUP rows).
# cmake -DCHECK=<checkLayers.cmake> -DWORK_DIR=<scratch folder> [-DGROUP=includes|rows] -P checkLayersFixture.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED GROUP)
  set(GROUP includes)
endif()

# Writes the fixture: low below high, low.cpp with the given include lines, plus the extra files, high.h opening
# with the given comment. The row low also holds other.cpp, which includes low.h, and a header of its own,
# part.h, which includes other.h.
function(writeFixture lowIncludes extraFile highOpening)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(WRITE ${WORK_DIR}/layers.cmake
    "mirelund_layer(low PORTABLE low/low.cpp low/other.cpp HEADERS low/part.h)\n"
    "mirelund_layer(high PORTABLE high/high.cpp LINKS low)\n")
  file(WRITE ${WORK_DIR}/low/low.h "// The low row, the one below.\n// Layer row low.\n#pragma once\n")
  file(WRITE ${WORK_DIR}/low/low.cpp "#include \"low/low.h\"\n${lowIncludes}")
  file(WRITE ${WORK_DIR}/low/other.h "// Layer row low.\n#pragma once\n")
  file(WRITE ${WORK_DIR}/low/other.cpp "#include \"low/other.h\"\n#include \"low/low.h\"\n")
  file(WRITE ${WORK_DIR}/low/part.h "// Layer row low.\n#pragma once\n#include \"low/other.h\"\n")
  file(WRITE ${WORK_DIR}/high/high.h "${highOpening}#pragma once\n")
  file(WRITE ${WORK_DIR}/high/high.cpp "#include \"high/high.h\"\n#include \"low/low.h\"\n#include <string>\n")
  if(extraFile)
    file(WRITE ${WORK_DIR}/${extraFile} "\n")
  endif()
endfunction()

# name|low.cpp's includes|an extra file|what the check must say (empty: it passes)|high.h's opening comment
set(named "// The high row.\\n// Layer row high.\\n")
set(includes_cases
  "clean|// #include in a comment, not an include\\n|||${named}"
  "upward|#include \"high/high.h\"\\n||low/low.cpp (low) includes high/high.h (high), which low does not link|${named}"
  "unknown|  #  include \"low/gone.h\"\\n||low/low.cpp (low) includes low/gone.h, which no row holds|${named}"
  "unlisted||high/extra.cpp|high/extra.cpp is in no row|${named}"
  "loop|#include \"low/other.h\"\\n||include loop: low/low -> low/other -> low/low|${named}"
  "loop through a header|#include \"low/part.h\"\\n||include loop: low/low -> low/part -> low/other -> low/low|${named}")
set(rows_cases
  "named, mid-comment||||// The high row, its line in the middle.\\n// Layer row high.\\n// Portable.\\n"
  "another row named|||high/high.h (high) names the row low in its opening comment, but it is in high|// Layer row low.\\n"
  "no row named|||high/high.h (high) does not name its layer row|// The high row.\\n"
  "the name inside a sentence|||high/high.h (high) does not name its layer row|// The high row (Layer row high.)\\n"
  "the name after the opening comment|||high/high.h (high) does not name its layer row|// The high row.\\n\\n// Layer row high.\\n"
  "named twice|||high/high.h (high) names its layer row more than once|// Layer row high.\\n// Layer row high.\\n")
set(cases ${${GROUP}_cases})
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 includes)
  list(GET fields 2 extra)
  list(GET fields 3 expected)
  list(GET fields 4 opening)
  string(REPLACE "\\n" "\n" includes "${includes}")
  string(REPLACE "\\n" "\n" opening "${opening}")
  writeFixture("${includes}" "${extra}" "${opening}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -DTABLE=${WORK_DIR}/layers.cmake
                          -DFOLDERS=low,high -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: the check failed a clean table:\n${err}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${name}: the check passed")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the check failed without saying \"${expected}\":\n${err}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
