# The plug-in tests of the package: kro_add_plugin_test() (a kro-host script)
# and kro_add_plugin_validation() (kro-validate on a plug-in, at the end),
# both run by KROPluginTestRun.cmake on the plug-ins as they are shipped.
#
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

# _kro_plugin_test_directory(<name> <variable>): sets <variable> to the
# plug-in directory of the test <name> as the programs see it:
# kro-plugin-tests/<id> of the current binary directory, <id> being <name>
# made a C identifier. Under wine a path without a drive is taken on the
# current drive; the files lie on Z:, where wine shows the whole file system.
function(_kro_plugin_test_directory name variable)
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(drive "")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(drive "Z:")
  endif()
  set(${variable} "${drive}${CMAKE_CURRENT_BINARY_DIR}/kro-plugin-tests/${id}" PARENT_SCOPE)
endfunction()

# _kro_plugin_test_run(<function> <name> <program name> <files> <samples> <command>)
# The ctest test <name> of <function> (kro_add_plugin_test or
# kro_add_plugin_validation): each run lays out the test's plug-in directory
# (_kro_plugin_test_directory) anew with the targets of the list <files> and
# the files of the list <samples>, as they are shipped, and runs the list
# <command> (the program and its arguments; the lists are given by their
# variables' names). The test passes exactly when the program exits 0.
function(_kro_plugin_test_run function name program_name files_variable samples_variable command_variable)
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(tests "${CMAKE_CURRENT_BINARY_DIR}/kro-plugin-tests")
  # What the run lays out, written at generate time, when the files' paths
  # and run paths are known: one kro_test_file(<path> <how> [<run path>]) a
  # file, KEEP (as it is) or RPATH (given <run path>, ":" between entries).
  set(lines)
  foreach(target IN LISTS ${files_variable})
    if(WIN32)
      string(APPEND lines "kro_test_file([==[$<TARGET_FILE:${target}>]==] KEEP)\n")
    else()
      # An imported library is taken as it was installed.
      string(APPEND lines "kro_test_file([==[$<TARGET_FILE:${target}>]==] "
                          "$<IF:$<BOOL:$<TARGET_PROPERTY:${target},IMPORTED>>,KEEP,RPATH> "
                          "[==[$<JOIN:$<TARGET_PROPERTY:${target},INSTALL_RPATH>,:>]==])\n")
    endif()
  endforeach()
  foreach(sample IN LISTS ${samples_variable})
    string(APPEND lines "kro_test_file([==[${sample}]==] KEEP)\n")
  endforeach()
  set(layout "${tests}/${id}$<$<BOOL:$<CONFIG>>:-$<CONFIG>>.cmake")
  file(GENERATE OUTPUT "${layout}" CONTENT
"# The run of the plug-in test ${name}, made by ${function}().
set(KRO_TEST_FUNCTION [==[${function}]==])
set(KRO_TEST_DIR [==[${tests}/${id}]==])
set(KRO_TEST_WORKING_DIRECTORY [==[${tests}]==])
set(KRO_TEST_WINDOWS [==[${WIN32}]==])
set(KRO_TEST_EMULATOR [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(KRO_TEST_PROGRAM_NAME [==[${program_name}]==])
set(KRO_TEST_COMMAND [==[${${command_variable}}]==])
${lines}")

  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DKRO_TEST_LAYOUT=${layout} -P ${KRO_PLUGIN_TEST_RUNNER})
  # A test runs what the build made: building everything builds its files.
  add_custom_target(kro_plugin_test_${id} ALL)
  add_dependencies(kro_plugin_test_${id} ${${files_variable}})
endfunction()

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
  _kro_plugin_test_directory(${name} directory)
  set(drive "")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(drive "Z:")
  endif()
  set(files ${ARG_PLUGINS} ${ARG_LIBRARIES})
  set(samples)
  if(ARG_WITH_SAMPLES)
    set(samples ${KRO_SAMPLE_PLUGINS})
  endif()
  set(command ${KRO_HOST_PROGRAM} --plugins ${directory} --script ${drive}${script} ${ARG_ARGS})
  _kro_plugin_test_run(kro_add_plugin_test ${name} kro-host files samples command)
  set_tests_properties(${name} PROPERTIES LABELS kro-plugin-test)
  if(ARG_WITH_SAMPLES AND KRO_SAMPLE_PLUGIN_TARGETS)
    string(MAKE_C_IDENTIFIER "${name}" id)
    add_dependencies(kro_plugin_test_${id} ${KRO_SAMPLE_PLUGIN_TARGETS})
  endif()
endfunction()

# kro_add_plugin_validation(<target> [STRICTNESS <level>] [LIBRARIES <target>...]
#                           [NAME <name>] [ARGS <argument>...])
# Registers the ctest test <target>.Validation (or <name>): the SDK's
# kro-validate validates the plug-in <target>, a target of kro_add_plugin(),
# as it will be shipped, laid out as for kro_add_plugin_test() with the
# shared libraries of LIBRARIES beside it, at the strictness <level> (1 to
# 10; without it kro-validate's default) and with ARGS as further options of
# kro-validate (--seed 1234, --skip resources, --junit <file>). The test
# passes exactly when kro-validate exits 0: every test of the plug-in that
# ran passed. It needs KRO_VALIDATE_PROGRAM, the kro-validate to run, which
# the installed package sets (and this project for its own samples); a cross
# build runs it through CMAKE_CROSSCOMPILING_EMULATOR, as kro_add_plugin_test
# runs kro-host. A use the function cannot serve (no such target, a target
# that is not a plug-in, a strictness out of range) fails the configure.
function(kro_add_plugin_validation target)
  set(function "kro_add_plugin_validation(${target})")
  cmake_parse_arguments(ARG "" "STRICTNESS;NAME" "LIBRARIES;ARGS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(keyword IN LISTS ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${function}: ${keyword} without a value")
  endforeach()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${function}: ${target} is no target; name a plug-in of kro_add_plugin()")
  endif()
  get_target_property(plugin ${target} KRO_PLUGIN)
  if(NOT plugin)
    message(FATAL_ERROR "${function}: the target ${target} is no plug-in; name a plug-in of kro_add_plugin()")
  endif()
  set(options)
  if(DEFINED ARG_STRICTNESS)
    if(NOT ARG_STRICTNESS MATCHES "^([1-9]|10)$")
      message(FATAL_ERROR "${function}: STRICTNESS ${ARG_STRICTNESS} is no strictness of kro-validate, "
                          "which takes a whole number from 1 to 10")
    endif()
    list(APPEND options --strictness ${ARG_STRICTNESS})
  endif()
  if("--strictness" IN_LIST ARG_ARGS)
    message(FATAL_ERROR "${function}: ARGS --strictness; give the strictness as STRICTNESS <level>")
  endif()
  if("--list" IN_LIST ARG_ARGS)
    # kro-validate --list ends with 0 and validates nothing: a test that passed so would say nothing.
    message(FATAL_ERROR "${function}: ARGS --list; a test that only lists the validator's tests validates nothing")
  endif()
  foreach(library IN LISTS ARG_LIBRARIES)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "${function}: LIBRARIES ${library} is no target; name the shared libraries the plug-in ships")
    endif()
  endforeach()
  if(NOT KRO_VALIDATE_PROGRAM)
    message(FATAL_ERROR "${function}: no kro-validate; the SDK was installed without its examples")
  endif()
  set(name ${target}.Validation)
  if(ARG_NAME)
    set(name ${ARG_NAME})
  endif()

  _kro_plugin_test_directory(${name} directory)
  set(files ${target} ${ARG_LIBRARIES})
  set(samples)
  set(command ${KRO_VALIDATE_PROGRAM} ${options} ${ARG_ARGS} ${directory}/$<TARGET_FILE_NAME:${target}>)
  _kro_plugin_test_run(kro_add_plugin_validation ${name} kro-validate files samples command)
  set_tests_properties(${name} PROPERTIES LABELS kro-plugin-validation)
endfunction()
