# vl_require_targets(<who> <target>...)
# Stops the configuration when a part of the build lacks a target it builds on,
# naming both: a test folder is never left out quietly.
function(vl_require_targets who)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      message(FATAL_ERROR "${who} needs ${target}, which this build does not make (is its folder in VL_SKIP_DIRS?)")
    endif()
  endforeach()
endfunction()

# vl_require_program(<variable> <program> <package> <who>)
# find_program that stops the configuration, naming the Debian package to install.
function(vl_require_program variable program package who)
  find_program(${variable} ${program})
  if(NOT ${variable})
    message(FATAL_ERROR "${who} needs ${program} (package ${package}): run scripts/setup")
  endif()
endfunction()
