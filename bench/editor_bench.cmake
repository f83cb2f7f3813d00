# vl_editor_bench(<target> <source> <editor library> <editor description>): one full
# redraw of an editor, the program sitting in a bundle's layout with the editor's
# description in Contents/Resources, where the editor looks for it.
function(vl_editor_bench target source editor_library description)
  get_filename_component(leaf "${description}" NAME)
  set(contents "${CMAKE_CURRENT_BINARY_DIR}/${target}/Contents")
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/bench")
  target_link_libraries(${target} PRIVATE ${editor_library} benchmark::benchmark_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${contents}/x86_64-linux")
  configure_file("${description}" "${contents}/Resources/${leaf}" COPYONLY)
endfunction()
