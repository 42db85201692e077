# kro_add_plugin(<target> <source>... [SOURCES <source>...] [OUTPUT_NAME <name>]
#                [OUTPUT_DIRECTORY <dir>] [DEFINITIONS <definition>...])
# Builds a plug-in library: a MODULE named <target>.rpk (or <name>.rpk), with
# no "lib" prefix, linked against the framework library it plugs into. The
# same function serves this project and, through the installed package,
# plug-ins built out of tree. On POSIX the plug-in gets the run path $ORIGIN,
# in the build and when installed, so that libraries shipped beside it are
# found there (on Windows the loader looks beside a plug-in itself).
#
# Every plug-in carries a build stamp: the SDK version and the binary
# interface number it was built against (KRO_SDK_VERSION and
# KRO_BINARY_INTERFACE, which the project or the installed package sets).
# The plug-in manager refuses a plug-in stamped with another interface.
#
# The plug-in manager loads only files named <base>.rpk whose base has no
# dot. The rule is checked on the file's final name, whatever set it (the
# target's name, OUTPUT_NAME here or a later set_target_properties()): a
# plug-in whose file the manager would skip fails to build, before it is
# linked, with the reason the load trace would give.
set(KRO_BUILD_STAMP_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/KROBuildStamp.cpp.in)
set(KRO_PLUGIN_FILE_NAME_CHECK ${CMAKE_CURRENT_LIST_DIR}/KROPluginFileName.cmake)

function(kro_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;DEFINITIONS" ${ARGN})
  add_library(${target} MODULE ${ARG_UNPARSED_ARGUMENTS} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE KRO::PluginBase7)
  if(TARGET kro_warnings)
    target_link_libraries(${target} PRIVATE kro_warnings)
  endif()
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  set(stamp ${CMAKE_BINARY_DIR}/KROBuildStamp/KROBuildStamp.cpp)
  configure_file(${KRO_BUILD_STAMP_TEMPLATE} ${stamp} @ONLY)
  target_sources(${target} PRIVATE ${stamp})
  # KRO_PLUGIN marks the target as a plug-in, for kro_add_plugin_validation().
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".rpk" KRO_PLUGIN TRUE)
  add_custom_command(TARGET ${target} PRE_LINK
                     COMMAND ${CMAKE_COMMAND} -DKRO_PLUGIN_TARGET=${target}
                             -DKRO_PLUGIN_FILE_NAME=$<TARGET_FILE_NAME:${target}> -P ${KRO_PLUGIN_FILE_NAME_CHECK}
                     VERBATIM)
  if(NOT WIN32)
    foreach(property BUILD_RPATH INSTALL_RPATH)
      get_target_property(rpath ${target} ${property})
      if(NOT "$ORIGIN" IN_LIST rpath)
        set_property(TARGET ${target} APPEND PROPERTY ${property} "$ORIGIN")
      endif()
    endforeach()
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()
