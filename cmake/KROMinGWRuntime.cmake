# The GCC runtime of a MinGW build, linked as DLLs and copied into bin/
# beside the programs. A static runtime would give each DLL an unwinder of its
# own, and an exception thrown in one DLL and caught in another would end the
# process.
set(KRO_MINGW_RUNTIME_DLLS libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)

set(kro_runtime_copies)
foreach(dll IN LISTS KRO_MINGW_RUNTIME_DLLS)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(source "${source}" ABSOLUTE)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
  add_custom_command(OUTPUT ${copy}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
                     DEPENDS ${source}
                     COMMENT "Copying the runtime DLL ${dll}"
                     VERBATIM)
  list(APPEND kro_runtime_copies ${copy})
endforeach()
add_custom_target(kro_mingw_runtime ALL DEPENDS ${kro_runtime_copies})
