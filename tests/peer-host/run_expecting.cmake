# Runs COMMAND with the arguments after "--" and passes only when it exits with
# STATUS and its output holds MESSAGE (literally).
set(args)
set(collect OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(collect)
    list(APPEND args "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(collect ON)
  endif()
endforeach()

execute_process(COMMAND "${COMMAND}" ${args} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}${err}" "${MESSAGE}" at)
if(NOT result STREQUAL "${STATUS}" OR at EQUAL -1)
  message(FATAL_ERROR "expected exit status ${STATUS} and the message\n  ${MESSAGE}\n"
                      "got exit status ${result}, output:\n${out}\n${err}")
endif()
