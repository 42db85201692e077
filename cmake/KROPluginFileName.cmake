# cmake -DKRO_PLUGIN_TARGET=<target> -DKRO_PLUGIN_FILE_NAME=<file name> -P KROPluginFileName.cmake
# The plug-in manager's rule for the names of plug-in files, run by every
# plug-in of kro_add_plugin() before it is linked, on the name its file gets
# in the end ($<TARGET_FILE_NAME:...>): whatever set it (the target's name,
# OUTPUT_NAME, a later set_target_properties() of OUTPUT_NAME, PREFIX or
# SUFFIX, a configuration's postfix), a plug-in that the manager would skip
# fails to build, with the reason its load trace would give. The manager
# takes exactly the names made of a base without "." and ".rpk" in lower case
# (src/plugins/PluginFile.cpp, nameSkipReason, is the rule this mirrors).
cmake_minimum_required(VERSION 3.25)

set(name "${KRO_PLUGIN_FILE_NAME}")
string(FIND "${name}" "." dot)
set(reason "")
if(dot EQUAL -1)
  set(reason "no extension")
else()
  math(EXPR after "${dot} + 1")
  string(SUBSTRING "${name}" ${after} -1 extension)
  string(FIND "${extension}" "." second)
  string(TOLOWER "${extension}" lower)
  if(NOT second EQUAL -1)
    set(reason "its base name holds a dot")
  elseif(extension STREQUAL "rpk")
    return()
  elseif(lower STREQUAL "rpk")
    set(reason "its extension is not \"rpk\" in lower case")
  else()
    set(reason "its extension is not \"rpk\"")
  endif()
endif()
message(FATAL_ERROR "kro_add_plugin: the plug-in manager would skip the file ${name} of the plug-in "
                    "${KRO_PLUGIN_TARGET}: ${reason}. It loads only files named <base>.rpk whose base has no "
                    "dot. Choose a name without a dot (OUTPUT_NAME of kro_add_plugin sets the file's name; "
                    "leave PREFIX and SUFFIX as kro_add_plugin sets them).")
