# cmake -DKRO_TEST_LAYOUT=<file> -P KROPluginTestRun.cmake
# One run of a test of kro_add_plugin_test() or kro_add_plugin_validation()
# (KROPluginTests.cmake): lays out the test's plug-in directory anew, as the
# plug-ins will be shipped, and runs the SDK's program on it. <file>, which
# the function generates, sets KRO_TEST_FUNCTION (the function, for the
# messages), KRO_TEST_DIR (the plug-in directory), KRO_TEST_WORKING_DIRECTORY,
# KRO_TEST_WINDOWS, KRO_TEST_EMULATOR, KRO_TEST_PROGRAM_NAME (kro-host or
# kro-validate) and KRO_TEST_COMMAND (the program and its arguments, paths as
# the program sees them), and calls kro_test_file() once for each file to lay
# out. Exits non-zero when the program does, after the program's own output.
cmake_minimum_required(VERSION 3.25)

set(kro_files)
set(kro_hows)
set(kro_rpaths)
# kro_test_file(<path> KEEP|RPATH [<run path>]): lay out <path>, as it is or
# with the run path <run path> (its entries joined by ":"), the one it is
# installed with.
function(kro_test_file path how)
  set(rpath "${ARGV2}")
  list(APPEND kro_files "${path}")
  list(APPEND kro_hows "${how}")
  # An empty run path stands as "-", so that the lists stay in step.
  if(rpath STREQUAL "")
    set(rpath "-")
  endif()
  list(APPEND kro_rpaths "${rpath}")
  set(kro_files "${kro_files}" PARENT_SCOPE)
  set(kro_hows "${kro_hows}" PARENT_SCOPE)
  set(kro_rpaths "${kro_rpaths}" PARENT_SCOPE)
endfunction()

include("${KRO_TEST_LAYOUT}")

file(REMOVE_RECURSE "${KRO_TEST_DIR}")
file(MAKE_DIRECTORY "${KRO_TEST_DIR}")
foreach(path how rpath IN ZIP_LISTS kro_files kro_hows kro_rpaths)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${KRO_TEST_FUNCTION}: ${path} is not there: build the project before testing it")
  endif()
  get_filename_component(name "${path}" NAME)
  set(copy "${KRO_TEST_DIR}/${name}")
  file(COPY_FILE "${path}" "${copy}")
  if(how STREQUAL "RPATH")
    if(rpath STREQUAL "-")
      set(rpath "")
    endif()
    # A file built without a run path entry keeps none (it is installed so).
    unset(runpath)
    unset(oldrpath)
    file(READ_ELF "${copy}" RUNPATH runpath RPATH oldrpath CAPTURE_ERROR error)
    if(NOT error AND (DEFINED runpath OR DEFINED oldrpath) AND NOT "${runpath}${oldrpath}" STREQUAL "${rpath}")
      file(RPATH_SET FILE "${copy}" NEW_RPATH "${rpath}")
    endif()
  endif()
endforeach()

# As on a user's machine, nothing but the run paths leads to a library.
if(NOT KRO_TEST_WINDOWS)
  unset(ENV{LD_LIBRARY_PATH})
endif()
execute_process(COMMAND ${KRO_TEST_EMULATOR} ${KRO_TEST_COMMAND} WORKING_DIRECTORY "${KRO_TEST_WORKING_DIRECTORY}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${KRO_TEST_FUNCTION}: ${KRO_TEST_PROGRAM_NAME} ended with ${result}")
endif()
