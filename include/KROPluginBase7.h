#pragma once

// Everything the framework library and its platform export.

#include "Afx.h"
#include "KROCrt.h"
#include "KROKernel.h"
#include "KROPlatform.h"
#include "KROResources.h"
#include "KROWin32.h"
#include "YAVDynLib.h"
#include "YAVException.h"
#include "YAVIterator.h"
#include "YAVMath.h"
#include "YAVScene.h"
#include "YAVSingleton.h"
#include "YAVStringConverter.h"

#include "FunctionItem.h"
#include "FunctionItemManager.h"
#include "InputBase.h"
#include "InputFactory.h"
#include "KRODynLibManager.h"
#include "KROExport.h"
#include "KROMessages.h"
#include "Object.h"
#include "PluginBase.h"
#include "PluginManager.h"
#include "SubDLLThreadManager.h"
