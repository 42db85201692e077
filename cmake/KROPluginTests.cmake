# kro_add_plugin_test(<name> <script> PLUGINS <target>... [WITH_SAMPLES]
#                     [LIBRARIES <target>...] [ARGS <argument>...])
# Registers the ctest test <name>: kro-host loads the plug-ins <target>...
# (and the SDK's sample plug-ins, WITH_SAMPLES) from a directory of the
# test's own and runs <script> (relative to the current source directory),
# whose expect lines say what must have happened. LIBRARIES, the shared
# libraries that the plug-ins ship, are laid beside them, where the plug-ins
# find them (the loader skips them: they are no .rpk files). The test fails
# when kro-host exits non-zero: a line or an expect failed, a plug-in file failed
# to load or start, an exception left an entry point, or the library logged a
# warning. ARGS go to kro-host as well (--view side=320x240, --watch, ...).
# A cross build runs kro-host through CMAKE_CROSSCOMPILING_EMULATOR (the SDK's
# Windows toolchain sets wine there).
#
# It needs KRO_HOST_PROGRAM, the kro-host to run, and for WITH_SAMPLES
# KRO_SAMPLE_PLUGINS, the sample files (with KRO_SAMPLE_PLUGIN_TARGETS, the
# targets that build them, if any): the installed package sets them, and so
# does this project for its own samples.
function(kro_add_plugin_test name script)
  cmake_parse_arguments(ARG "WITH_SAMPLES" "" "PLUGINS;LIBRARIES;ARGS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kro_add_plugin_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_PLUGINS)
    message(FATAL_ERROR "kro_add_plugin_test(${name}): no PLUGINS, the plug-in targets to load")
  endif()
  if(NOT KRO_HOST_PROGRAM)
    message(FATAL_ERROR "kro_add_plugin_test(${name}): no kro-host; the SDK was installed without its examples")
  endif()
  if(ARG_WITH_SAMPLES AND NOT KRO_SAMPLE_PLUGINS)
    message(FATAL_ERROR "kro_add_plugin_test(${name}): WITH_SAMPLES, but the SDK has no sample plug-ins")
  endif()
  get_filename_component(script "${script}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  # The directory holds exactly the test's plug-ins: made anew at every build.
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/kro-plugin-tests/${id}")
  set(copies)
  foreach(plugin IN LISTS ARG_PLUGINS ARG_LIBRARIES)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${plugin}> "${dir}/")
  endforeach()
  if(ARG_WITH_SAMPLES)
    foreach(sample IN LISTS KRO_SAMPLE_PLUGINS)
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${sample}" "${dir}/")
    endforeach()
  endif()
  add_custom_target(kro_plugin_test_${id} ALL
                    COMMAND ${CMAKE_COMMAND} -E rm -rf "${dir}"
                    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
                    ${copies}
                    COMMENT "Laying out the plug-ins of the test ${name}"
                    VERBATIM)
  add_dependencies(kro_plugin_test_${id} ${ARG_PLUGINS} ${ARG_LIBRARIES})
  if(ARG_WITH_SAMPLES AND KRO_SAMPLE_PLUGIN_TARGETS)
    add_dependencies(kro_plugin_test_${id} ${KRO_SAMPLE_PLUGIN_TARGETS})
  endif()

  # Under wine a path without a drive is taken on the current drive; the
  # files lie on Z:, where wine shows the whole file system.
  set(drive "")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(drive "Z:")
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${KRO_HOST_PROGRAM} --plugins "${drive}${dir}"
                   --script "${drive}${script}" ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS kro-plugin-test)
endfunction()
