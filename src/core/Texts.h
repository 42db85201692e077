#pragma once

// Every text of the library that a user sees, as GBK (code page 936) bytes.
// Compare and post them as bytes; convert only for display.
namespace KRO::Text {

inline constexpr char kNotice[] = "\xCC\xE1\xCA\xBE";  // 提示
inline constexpr char kUserDefinedPlugin[] =
    "\xD3\xC3\xBB\xA7\xD7\xD4\xB6\xA8\xD2\xE5\xB2\xE5\xBC\xFE";  // 用户自定义插件
inline constexpr char kLoginPluginHandle[] =
    "\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6";      // 系统启动登录界面
inline constexpr char kLoadPrefix[] = "\xBC\xD3\xD4\xD8";                    // 加载
inline constexpr char kInitialisePrefix[] = "\xB3\xF5\xCA\xBC\xBB\xAF\x20";  // "初始化 "
inline constexpr char kFailedSuffix[] = "\xCA\xA7\xB0\xDC!";                 // 失败!
inline constexpr char kNoLibraryInDirectory[] = "Cannot find any library in Directory";
inline constexpr char kNoInputFactory[] = "Cannot find an Input factory to deal with Container";
inline constexpr char kDuplicateFactoryLogPrefix[] = "The Container factory of the Container";
inline constexpr char kDuplicateFactoryLogSuffix[] = "has been created.";
inline constexpr char kDuplicateInputFactoryPrefix[] = "The Input factory of the Inputer";
inline constexpr char kDuplicateInputFactorySuffix[] = " has been created";
// Name, description and function type of a function item that was given none.
inline constexpr char kItemUnset[] = "NONE";
// Descriptions of the item tree's exceptions; the name follows each prefix directly.
inline constexpr char kItemExistsPrefix[] = "FunctionItem named";
inline constexpr char kItemExistsSuffix[] = " exists";
inline constexpr char kItemNotFoundPrefix[] = "Cannot find an FunctionItem";
// Names of the built-in frame states.
inline constexpr char kFrameStateSystem[] =
    "\xCA\xB9\xD3\xC3\xCF\xB5\xCD\xB3\xB6\xA8\xD2\xE5\xB5\xC4\xB7\xBD\xCA\xBD";  // 使用系统定义的方式
inline constexpr char kFrameStateEdit[] = "\xD3\xC3\xBB\xA7\xB1\xE0\xBC\xAD\xD7\xB4\xCC\xAC";      // 用户编辑状态
inline constexpr char kFrameStateInteract[] = "\xD3\xC3\xBB\xA7\xBD\xBB\xBB\xA5\xD7\xB4\xCC\xAC";  // 用户交互状态

}  // namespace KRO::Text
