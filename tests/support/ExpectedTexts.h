#pragma once

#include <string>

// The user-visible texts the tests expect, as GBK bytes, written out here
// rather than taken from the library so that a wrong byte there shows.
namespace KROTest::Gbk {

inline const std::string kNotice = "\xCC\xE1\xCA\xBE";               // 提示
inline const std::string kLoad = "\xBC\xD3\xD4\xD8";                 // 加载
inline const std::string kInitialise = "\xB3\xF5\xCA\xBC\xBB\xAF ";  // 初始化
inline const std::string kFailed = "\xCA\xA7\xB0\xDC!";              // 失败!
inline const std::string kUserDefinedPlugin =
    "\xD3\xC3\xBB\xA7\xD7\xD4\xB6\xA8\xD2\xE5\xB2\xE5\xBC\xFE";  // 用户自定义插件

inline const std::string kFrameStateSystem =
    "\xCA\xB9\xD3\xC3\xCF\xB5\xCD\xB3\xB6\xA8\xD2\xE5\xB5\xC4\xB7\xBD\xCA\xBD";  // 使用系统定义的方式
inline const std::string kFrameStateEdit = "\xD3\xC3\xBB\xA7\xB1\xE0\xBC\xAD\xD7\xB4\xCC\xAC";  // 用户编辑状态
inline const std::string kFrameStateInteract = "\xD3\xC3\xBB\xA7\xBD\xBB\xBB\xA5\xD7\xB4\xCC\xAC";  // 用户交互状态
inline const std::string kLoginHandle =
    "\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6";  // 系统启动登录界面

}  // namespace KROTest::Gbk
