# vl_add_plugin(<target> BUNDLE <name> SOURCES ... [RESOURCES ...] [LIBRARIES ...])
# Builds one plug-in module in Linux VST3 bundle layout:
#   ${VL_BUNDLE_DIR}/<name>.vst3/Contents/x86_64-linux/<name>.so
#   ${VL_BUNDLE_DIR}/<name>.vst3/Contents/Resources/<resources>
function(vl_add_plugin target)
  cmake_parse_arguments(P "" "BUNDLE" "SOURCES;RESOURCES;LIBRARIES" ${ARGN})
  if(NOT TARGET vl_shell)
    return()
  endif()
  set(contents "${VL_BUNDLE_DIR}/${P_BUNDLE}.vst3/Contents")
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE vl_shell ${P_LIBRARIES})
  # Only the module entry points leave the bundle, so two of our plug-ins loaded
  # into one host never share a registry or a factory.
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${P_BUNDLE}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${contents}/x86_64-linux"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  foreach(res ${P_RESOURCES})
    get_filename_component(leaf "${res}" NAME)
    configure_file("${res}" "${contents}/Resources/${leaf}" COPYONLY)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VL_PLUGIN_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VL_PLUGIN_BUNDLES "${VL_BUNDLE_DIR}/${P_BUNDLE}.vst3")
endfunction()
