# kro_add_plugin_test(<name> <script> PLUGINS <target>... [WITH_SAMPLES]
#                     [LIBRARIES <target>...] [ARGS <argument>...])
# Registers the ctest test <name>: kro-host loads the plug-ins <target>...
# (and the SDK's sample plug-ins, WITH_SAMPLES) and runs <script> (relative to
# the current source directory), whose expect lines say what must have
# happened. LIBRARIES, the shared libraries that the plug-ins ship, are laid
# beside them, where the plug-ins find them (the loader skips them: they are
# no .rpk files). The test fails when kro-host exits non-zero: a line or an
# expect failed, a plug-in file failed to load or start, an exception left an
# entry point, or the library logged a warning. ARGS go to kro-host as well
# (--view side=320x240, --watch, ...). A cross build runs kro-host through
# CMAKE_CROSSCOMPILING_EMULATOR (the SDK's Windows toolchain sets wine there).
#
# The test runs the plug-ins as they will be shipped. Each run lays them out
# anew in a directory of the test's own, kro-plugin-tests/<name> of the
# current binary directory (its name made a C identifier), holding nothing
# but the plug-ins, the samples and the LIBRARIES: on Linux each built file
# there carries its install run path (INSTALL_RPATH, $ORIGIN for a plug-in)
# in place of the build's, which leads to the build tree, and LD_LIBRARY_PATH
# is unset; on Windows kro-host runs in kro-plugin-tests/, where no library
# lies, rather than in the build directory, which the system searches for the
# DLLs a plug-in imports. A library that the plug-ins need but LIBRARIES does
# not name is then missing as it would be on a user's machine: the plug-in
# fails to load, the log gives the system's reason, and the test fails.
#
# It needs KRO_HOST_PROGRAM, the kro-host to run, and for WITH_SAMPLES
# KRO_SAMPLE_PLUGINS, the sample files (with KRO_SAMPLE_PLUGIN_TARGETS, the
# targets that build them, if any): the installed package sets them, and so
# does this project for its own samples.
set(KRO_PLUGIN_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/KROPluginTestRun.cmake)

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

  string(MAKE_C_IDENTIFIER "${name}" id)
  set(tests "${CMAKE_CURRENT_BINARY_DIR}/kro-plugin-tests")
  # What the run lays out, written at generate time, when the files' paths
  # and run paths are known: one kro_test_file(<path> <how> [<run path>]) a
  # file, KEEP (as it is) or RPATH (given <run path>, ":" between entries).
  set(files)
  foreach(target IN LISTS ARG_PLUGINS ARG_LIBRARIES)
    if(WIN32)
      string(APPEND files "kro_test_file([==[$<TARGET_FILE:${target}>]==] KEEP)\n")
    else()
      # An imported library is taken as it was installed.
      string(APPEND files "kro_test_file([==[$<TARGET_FILE:${target}>]==] "
                          "$<IF:$<BOOL:$<TARGET_PROPERTY:${target},IMPORTED>>,KEEP,RPATH> "
                          "[==[$<JOIN:$<TARGET_PROPERTY:${target},INSTALL_RPATH>,:>]==])\n")
    endif()
  endforeach()
  if(ARG_WITH_SAMPLES)
    foreach(sample IN LISTS KRO_SAMPLE_PLUGINS)
      string(APPEND files "kro_test_file([==[${sample}]==] KEEP)\n")
    endforeach()
  endif()
  # Under wine a path without a drive is taken on the current drive; the
  # files lie on Z:, where wine shows the whole file system.
  set(drive "")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(drive "Z:")
  endif()
  set(layout "${tests}/${id}$<$<BOOL:$<CONFIG>>:-$<CONFIG>>.cmake")
  file(GENERATE OUTPUT "${layout}" CONTENT
"# The run of the plug-in test ${name}, made by kro_add_plugin_test().
set(KRO_TEST_DIR [==[${tests}/${id}]==])
set(KRO_TEST_WORKING_DIRECTORY [==[${tests}]==])
set(KRO_TEST_WINDOWS [==[${WIN32}]==])
set(KRO_TEST_EMULATOR [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(KRO_TEST_HOST [==[${KRO_HOST_PROGRAM}]==])
set(KRO_TEST_PLUGIN_DIR [==[${drive}${tests}/${id}]==])
set(KRO_TEST_SCRIPT [==[${drive}${script}]==])
set(KRO_TEST_ARGS [==[${ARG_ARGS}]==])
${files}")

  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DKRO_TEST_LAYOUT=${layout} -P ${KRO_PLUGIN_TEST_RUNNER})
  set_tests_properties(${name} PROPERTIES LABELS kro-plugin-test)
  # A test runs what the build made: building everything builds its plug-ins.
  set(targets ${ARG_PLUGINS} ${ARG_LIBRARIES})
  if(ARG_WITH_SAMPLES AND KRO_SAMPLE_PLUGIN_TARGETS)
    list(APPEND targets ${KRO_SAMPLE_PLUGIN_TARGETS})
  endif()
  add_custom_target(kro_plugin_test_${id} ALL)
  add_dependencies(kro_plugin_test_${id} ${targets})
endfunction()
