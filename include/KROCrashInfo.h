#pragma once

#include <cstddef>

#include "KROExport.h"

namespace KRO {

/// For a host's crash handler (a POSIX signal handler of SIGSEGV and the
/// like, or a Windows unhandled-exception filter): writes into `buffer` the
/// call out of the library that runs innermost on the GUI thread, and
/// returns the length written. The text reads as the library's reports of
/// an exception name the call, with the file of the code called:
///   "<what> of <whose> (library <path>)"
/// for instance "_OnMessage of UI component Hud (library /opt/x/Hud.rpk)",
/// "onCommond of function plugin MeasureTool (library ...)", "dllStartPlugin
/// of <path> (library <path>)", "OnNotifyMessage of a listener of
/// MSG_PLUGIN_LOADED (library ...)", or "a plug-in call (library ...)" where
/// the library knows the code but not the call's name. The library part is
/// left out when the code's module is not found (an object that deleted
/// itself meanwhile: "... of UI component that deleted itself meanwhile").
/// Calls are those the library makes into plug-in and host code: entries,
/// virtuals of plug-in objects, factories, bus listeners; a crash in the
/// library's own code under such a call names that call.
///
/// The text is cut to `size` - 1 bytes and always ended with a 0; control
/// characters in names become '?'. Returns 0, with an empty text, when no
/// such call runs (nothing is written when `buffer` is null or `size` 0).
///
/// Allocates nothing, takes no lock and calls no plug-in code: it reads the
/// marks that the calls leave on the stack, each a few plain stores made as
/// the call begins, and names a plug-in object by the class name the library
/// holds for it. Finding the code's file is the one step that asks the
/// system: on Linux with glibc 2.35 or later (_dl_find_object) it is
/// async-signal-safe; with an older C library it uses dladdr, which is not
/// formally async-signal-safe (it takes the loader's lock: a crash inside
/// dlopen could block there), and on Windows GetModuleFileNameA, meant for
/// an exception filter. The marks belong to the GUI thread: a crash on
/// another thread gets the GUI thread's innermost call, which a handler
/// should not present as the crash's cause. Besides the marks it reads the
/// class name of the object called: a crash that corrupted that object may
/// give a garbled name.
KRO_EXPORT std::size_t describeRunningPluginCall(char* buffer, std::size_t size) noexcept;

}  // namespace KRO
