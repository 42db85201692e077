# kro_add_plugin(<target> SOURCES <src...> [OUTPUT_NAME <name>] [OUTPUT_DIRECTORY <dir>]
#                [DEFINITIONS <def...>])
# Builds a plug-in library: a MODULE with the ".rpk" suffix and no "lib"
# prefix, linked against the framework library it plugs into.
function(kro_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;DEFINITIONS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE KROPluginBase7 kro_warnings)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".rpk")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()
