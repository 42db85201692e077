#pragma once

#include <KROPluginBase7.h>

#include <string>

// The names of the window messages that kro-host sends and shows.
namespace KROHost {

/// The message of the name `name` ("WM_LBUTTONDOWN"), exactly as Win32
/// spells it; false for a name the host does not know.
bool messageByName(const std::string& name, UINT& message);

/// The name of `message`, or its number in hexadecimal for one the host does
/// not know.
std::string messageName(UINT message);

/// Every name messageByName() knows, separated by ", ".
std::string knownMessageNames();

/// wParam and lParam of `message` as a reader wants them: a point for mouse
/// messages, the wheel's turn, a size for WM_SIZE, else hexadecimal numbers.
/// The lParam of a message that carries a pointer there (WM_CREATE,
/// WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, ...) differs from run to run: it
/// is "<address>" unless `showAddresses`.
std::string describeParameters(UINT message, WPARAM wParam, LPARAM lParam, bool showAddresses = false);

}  // namespace KROHost
