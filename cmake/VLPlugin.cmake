# vl_add_plugin(<target> BUNDLE <name> NAMESPACE <ns> SOURCES ... [RESOURCES ...] [LIBRARIES ...]
#               [OUTPUT_DIR <dir>])
# The plug-in folder provides plugin.h declaring <ns>::Plugin, <ns>::Processor and <ns>::Controller.
# Builds one plug-in module in Linux VST3 bundle layout:
#   ${VL_BUNDLE_DIR}/<name>.vst3/Contents/x86_64-linux/<name>.so
#   ${VL_BUNDLE_DIR}/<name>.vst3/Contents/Resources/<resources>
function(vl_add_plugin target)
  cmake_parse_arguments(P "" "BUNDLE;NAMESPACE;OUTPUT_DIR" "SOURCES;RESOURCES;LIBRARIES" ${ARGN})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR "${VL_BUNDLE_DIR}")
    set(packaged TRUE)
  endif()
  if(NOT TARGET vl_shell)
    return()
  endif()
  set(contents "${P_OUTPUT_DIR}/${P_BUNDLE}.vst3/Contents")
  set(VL_NAMESPACE ${P_NAMESPACE})
  configure_file("${CMAKE_SOURCE_DIR}/cmake/plugin_entry.cpp.in" "${CMAKE_CURRENT_BINARY_DIR}/${target}_entry.cpp" @ONLY)
  add_library(${target} MODULE ${P_SOURCES} "${CMAKE_CURRENT_BINARY_DIR}/${target}_entry.cpp" "${VST3_MODULE_ENTRY_SOURCE}")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE vl_shell ${P_LIBRARIES})
  # Only the module entry points leave the bundle, so two of our plug-ins loaded
  # into one host never share a registry or a factory.
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${P_BUNDLE}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${contents}/x86_64-linux"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  # The shell calls the engine once per sample: let the optimiser see through
  # that call, and optimise the plug-in's own code fully.
  if(NOT VL_SANITIZE)
    foreach(part ${target} ${P_LIBRARIES})
      set_target_properties(${part} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
      target_compile_options(${part} PRIVATE -O3)
    endforeach()
  endif()
  foreach(res ${P_RESOURCES})
    get_filename_component(leaf "${res}" NAME)
    configure_file("${res}" "${contents}/Resources/${leaf}" COPYONLY)
  endforeach()
  set_property(TARGET ${target} PROPERTY VL_BUNDLE_PATH "${P_OUTPUT_DIR}/${P_BUNDLE}.vst3")
  if(packaged)
    set_property(GLOBAL APPEND PROPERTY VL_PLUGIN_TARGETS ${target})
    set_property(GLOBAL APPEND PROPERTY VL_PLUGIN_BUNDLES "${VL_BUNDLE_DIR}/${P_BUNDLE}.vst3")
  endif()
endfunction()
