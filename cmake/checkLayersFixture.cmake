# The layer check on a small table of its own: it passes a clean one and fails, naming the file and what it
# includes, on an include upwards, an include of a file no row holds and a file no row holds.
# cmake -DCHECK=<checkLayers.cmake> -DWORK_DIR=<scratch folder> -P checkLayersFixture.cmake
cmake_minimum_required(VERSION 3.25)

# Writes the fixture: low below high, low.cpp with the given include lines, plus the extra files.
function(writeFixture lowIncludes extraFile)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(WRITE ${WORK_DIR}/layers.cmake
    "mirelund_layer(low PORTABLE low/low.cpp)\nmirelund_layer(high PORTABLE high/high.cpp LINKS low)\n")
  file(WRITE ${WORK_DIR}/low/low.h "#pragma once\n")
  file(WRITE ${WORK_DIR}/low/low.cpp "#include \"low/low.h\"\n${lowIncludes}")
  file(WRITE ${WORK_DIR}/high/high.h "#pragma once\n")
  file(WRITE ${WORK_DIR}/high/high.cpp "#include \"high/high.h\"\n#include \"low/low.h\"\n#include <string>\n")
  if(extraFile)
    file(WRITE ${WORK_DIR}/${extraFile} "\n")
  endif()
endfunction()

set(cases
  "clean|// #include in a comment, not an include\\n||"
  "upward|#include \"high/high.h\"\\n||low/low.cpp (low) includes high/high.h (high), which low does not link"
  "unknown|  #  include \"low/gone.h\"\\n||low/low.cpp (low) includes low/gone.h, which no row holds"
  "unlisted||high/extra.cpp|high/extra.cpp is in no row")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 includes)
  list(GET fields 2 extra)
  list(GET fields 3 expected)
  string(REPLACE "\\n" "\n" includes "${includes}")
  writeFixture("${includes}" "${extra}")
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
