#pragma once

/// KROPLATFORM_API marks what the platform layer (KROPlatform) exports.
#if defined(_WIN32)
#if defined(KRO_BUILDING_PLATFORM)
#define KROPLATFORM_API __declspec(dllexport)
#else
#define KROPLATFORM_API __declspec(dllimport)
#endif
#else
#define KROPLATFORM_API __attribute__((visibility("default")))
#endif
