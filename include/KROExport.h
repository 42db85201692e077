#pragma once

/// \file
/// The macros that mark what the library and a plug-in export.

/// \def KRO_EXPORT
/// KRO_EXPORT marks the classes and data that the framework library exports
/// (on Windows it exports them while the library is built, and imports them
/// everywhere else).

/// \def KRO_PLUGIN_EXPORT
/// KRO_PLUGIN_EXPORT marks a plug-in's entry points ("dllStartPlugin",
/// "dllShutdownPlugin", "dllStopPlugin"): C names the loader can look up.
#if defined(_WIN32)
#if defined(KRO_BUILDING_LIBRARY)
#define KRO_EXPORT __declspec(dllexport)
#else
#define KRO_EXPORT __declspec(dllimport)
#endif
#define KRO_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define KRO_EXPORT __attribute__((visibility("default")))
#define KRO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
