#pragma once

/// \file
/// The messages the library posts to the host's bus and to view windows.

#include <string>

#include "KROExport.h"

namespace KRO {

/// Identifiers of the named messages that the library posts to every
/// listener of the host's bus (LISTENER_BROADCAST). Where wParam carries the
/// address of a std::string, that string lives only while the message is
/// delivered.

/// A function plugin was added; wParam: address of its handle, lParam 0.
KRO_EXPORT extern const std::string MSG_FUNCTION_PLUGIN_ADDED;
/// "LoginFace.rpk" was loaded; wParam 0, lParam: number of plug-in files found.
KRO_EXPORT extern const std::string MSG_PLUGINS_LOADING;
/// A further plug-in file was loaded, or its load failed; wParam: address of
/// its full path, lParam: running count from 1.
KRO_EXPORT extern const std::string MSG_PLUGIN_LOADED;

/// The numeric message that the window procedure posts each time it makes a
/// view window the active one (WM_SIZE with a viewport, WM_ACTIVATE with
/// WA_ACTIVE, WM_SETFOCUS), also when it was active already; wParam 0,
/// lParam 0. Where long has 32 bits the value is the bit pattern 0xee00f708.
inline constexpr long MSG_VIEW_ACTIVATED = static_cast<long>(0xee00f708UL);

}  // namespace KRO
