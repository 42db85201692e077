#pragma once

#include "Afx.h"

namespace KRO::detail {

/// The library's own module state: its module's resources (menu template
/// 1000) and its application object. Operations that must find the library's
/// resources switch to it with AFX_MANAGE_STATE. Valid while the library is
/// loaded.
AFX_MODULE_STATE* libraryModuleState();

}  // namespace KRO::detail
