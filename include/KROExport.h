#pragma once

/// KRO_EXPORT marks the classes and data that the framework library exports.
/// KRO_PLUGIN_EXPORT marks a plug-in's entry points ("dllStartPlugin",
/// "dllShutdownPlugin", "dllStopPlugin"): C names the loader can look up.
#if defined(_WIN32)
#  if defined(KRO_BUILDING_LIBRARY)
#    define KRO_EXPORT __declspec(dllexport)
#  else
#    define KRO_EXPORT __declspec(dllimport)
#  endif
#  define KRO_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#  define KRO_EXPORT __attribute__((visibility("default")))
#  define KRO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
