#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "KROPlatformExport.h"
#include "KROWin32.h"

/// Hooks of the platform layer that hosts and tests use on both backends.
namespace KROPlatform {

/// The separator the platform's file system places between a directory and a
/// name: "\" on Windows, "/" on POSIX, where "\" is an ordinary file-name byte.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// True in the Windows build, whose window, menu and message-box services are
/// user32's own; false in the POSIX build with its stand-in. For the few
/// places (mostly tests) that must tell the two apart at run time.
#if defined(_WIN32)
inline constexpr bool kRealWin32 = true;
#else
inline constexpr bool kRealWin32 = false;
#endif

/// Receives every message box shown through MessageBoxA: texts as the caller
/// passed them (GBK bytes unchanged); its result is what MessageBoxA returns.
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

/// Installs `handler` and returns the previous one. An empty handler restores
/// the default (POSIX: "caption: text" on stderr, result IDOK). With a handler
/// installed no message box blocks. A handler may call this while it runs (a
/// one-shot answer that uninstalls or replaces itself): it still runs to its
/// end, the boxes after it go to the new handler, and the replaced one is
/// released once no box uses it any more.
///
/// Windows: MessageBoxA shows the real box, and a WH_CBT hook on the thread
/// that installed the handler (boxes of other threads are not caught) reads
/// it back: `owner` is the box's owner (the top-level window of the one
/// passed), `type` the buttons and icon (the default button and the other
/// options read as 0), texts as the system holds them in its ANSI code page.
/// The box ends with the handler's answer without taking the activation from
/// its owner. A handler that throws cannot unwind through user32: the failure
/// is logged and MessageBoxA gives 0.
KROPLATFORM_API MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

/// Converts GBK (code page 936) text to UTF-8 for display. Bytes that are not
/// valid GBK become '?'; ASCII passes unchanged.
KROPLATFORM_API std::string toUtf8(const std::string& gbk);

/// Whether `address` lies in the image of a loaded module (the program or any
/// library): its static storage, not the heap or a stack. Reads nothing at
/// `address`. Costs the same however many modules are loaded: Windows asks
/// for the address's region; POSIX reads the ranges the loader mapped once
/// after each loading or unloading of a module and searches them. GUI
/// thread only, like the library that asks.
KROPLATFORM_API bool inModuleImage(const void* address) noexcept;

/// inModuleImage's answer for each of the `count` addresses at `addresses`,
/// written to the same place of `answers`, all of them taken from one
/// reading of the loaded modules: for a holder that deletes many objects,
/// which would otherwise pay a question for each. An answer holds for the
/// object asked about while it lives (a module is unloaded only after its
/// statics are destroyed); it says nothing about another object that comes
/// to the same address later, nor about modules loaded or unloaded after
/// the call. POSIX: reads the loader's counts once (under its lock) rather
/// than once per address; Windows: one query per region rather than per
/// address. Allocates nothing. GUI thread only, like inModuleImage.
KROPLATFORM_API void inModuleImages(const void* const* addresses, std::size_t count, bool* answers) noexcept;

/// Writes the path of the module (the program or a library) whose image
/// holds `address` into `buffer`, cut to `size` - 1 bytes and ended with a
/// 0, and returns its length; 0, with an empty text, for an address in no
/// module (or a null `address`), and nothing written when `size` is 0.
/// Allocates nothing, for a host's crash handler. POSIX: async-signal-safe
/// with glibc 2.35 or later, which finds the module without a lock
/// (_dl_find_object); with an older C library through dladdr, which takes
/// the loader's lock, and so may block in a crash inside the loader. Windows:
/// GetModuleHandleExA and GetModuleFileNameA, which take the loader's lock:
/// meant for an unhandled-exception filter, not for a signal handler.
KROPLATFORM_API std::size_t moduleFileOf(const void* address, char* buffer, std::size_t size) noexcept;

}  // namespace KROPlatform
