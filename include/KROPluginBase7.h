#pragma once

/// \file
/// The one header to include for everything the library and its platform
/// export.

/// \namespace KRO
/// The plug-in framework: plugins and their command trees, input controllers
/// and UI components, the view windows' sub-frames and the road of their
/// messages, and the loading of plug-in libraries. The platform's own names
/// (the Win32 subset, the scene engine's YAV) have headers of their own.

#include "Afx.h"
#include "FunctionItem.h"
#include "FunctionItemManager.h"
#include "FunctionPluginManager.h"
#include "InputBase.h"
#include "InputFactory.h"
#include "KROCrashInfo.h"
#include "KROCrt.h"
#include "KRODynLibManager.h"
#include "KROExport.h"
#include "KROKernel.h"
#include "KROMessages.h"
#include "KROPlatform.h"
#include "KROResources.h"
#include "KROWin32.h"
#include "Object.h"
#include "PluginBase.h"
#include "PluginManager.h"
#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"
#include "YAVDynLib.h"
#include "YAVException.h"
#include "YAVIterator.h"
#include "YAVMath.h"
#include "YAVScene.h"
#include "YAVSingleton.h"
#include "YAVStringConverter.h"
