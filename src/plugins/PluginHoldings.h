#pragma once

namespace YAV {
class DynLib;
}

namespace KRO {

class FunctionPluginBase;
class FunctionPluginManager;
class SubDLLThreadManager;
class SubFrame;

namespace detail {

class Sweep;

/// The plug-in objects that the library holds, seen across the classes that
/// hold them (the views, the function plugin registry, the thread manager,
/// the input creator), for the two moments that concern all of them at once:
/// a function plugin that leaves, and a library that is unloaded. Nothing
/// here is bookkeeping: each call walks what the holders hold at that moment,
/// so registering and routing cost nothing for it.
struct PluginHoldings {
  /// Leaves no registered view pointing at `plugin`: a view whose active
  /// function plugin it is has none afterwards, and every frame-state record
  /// and saved edit state that names it names no plugin (its other fields
  /// stay). Calls nothing, on the plugin or elsewhere, and allocates
  /// nothing. Null does nothing.
  static void withdrawFromViews(const FunctionPluginBase* plugin) noexcept;
  /// What ~FunctionPluginBase does for the plugin that dies: it leaves every
  /// entry of the function plugin registry that holds it, and every view.
  static void forget(const FunctionPluginBase& plugin) noexcept;
  /// Before `library` is unloaded: takes every object whose code is the
  /// library's (the library's module holds its virtual table) out of every
  /// place of the library that still holds it, without calling it and
  /// without deleting it, and logs one line per object, beginning with
  /// "Warning: ", that names the object, every place it was held in and the
  /// library. Objects that are the library's own static data and leave by
  /// their own destructor as the library unloads (UI components, input
  /// factories, function plugins) are left to it. Never throws.
  static void releaseLeftovers(const YAV::DynLib& library) noexcept;

private:
  // The parts that read the holders' own fields.
  static void clearPlugin(SubFrame& frame, const FunctionPluginBase* plugin) noexcept;
  static void sweepView(SubFrame& frame, Sweep& sweep);
  static void sweepRegistry(FunctionPluginManager& registry, Sweep& sweep);
  static void sweepThreads(SubDLLThreadManager& threads, Sweep& sweep);
};

}  // namespace detail
}  // namespace KRO
