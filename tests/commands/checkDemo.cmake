# Rebuilds the demo movie from demo/standin-demo.txt and compares it, byte for byte, with the bundled
# files and the text.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${EMULATOR} ${MAKER} ${DEMO}/standin-demo.txt ${OUT}/standin-demo.kvx ${OUT}/standin-demo.txt
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mirelund-make-demo failed (${result}): ${errors}")
endif()
foreach(name standin-demo.kvx standin-demo.kvx.st standin-demo.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${DEMO}/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from what mirelund-make-demo makes of demo/standin-demo.txt")
  endif()
endforeach()
