#pragma once

#include <KROPluginBase7.h>

#include <map>
#include <string>
#include <vector>

// What a host of the library's own tools (kro-host, kro-validate) reads of
// the library's objects beyond their public interface, written once.
namespace KROHost {

/// SubFrame shows its UI components and its controllers only to classes
/// derived from it. The tools read them through member pointers, which name
/// the protected fields without pretending that a sub-frame is something
/// else. The list of components may hold empty (null) slots: components that
/// left while plug-in code ran, not compacted yet.
struct FrameFields : KRO::SubFrame {
  static const std::vector<KRO::CUIBase*>& components(const KRO::SubFrame& frame) {
    return frame.*(&FrameFields::m_uiList);
  }
  static const std::map<std::string, KRO::CInputBase*>& controllers(const KRO::SubFrame& frame) {
    return frame.*(&FrameFields::m_inputMap);
  }
};

/// The manager's list of libraries, in the order of loading, read the same way.
struct ManagerFields : KRO::PluginManager {
  static const std::vector<YAV::DynLib*>& libraries(const KRO::PluginManager& manager) {
    return manager.*(&ManagerFields::m_loadedLibraries);
  }
};

/// How an object of the road or of a list is called: by its class name, by
/// its handle when it has none; as UTF-8.
inline std::string label(const KRO::Object& object) {
  if (!object.getClassName().empty()) return KROPlatform::toUtf8(object.getClassName());
  if (!object.getHandle().empty()) return KROPlatform::toUtf8(object.getHandle());
  return "(unnamed)";
}

/// Calls `visit` for every item below `group`, depth first, a group before
/// its children.
template <typename Visit>
void eachItem(KRO::FunctionItemGroup* group, Visit&& visit) {
  auto items = group->getFunctionItemIterator();
  while (items.hasMore()) {
    KRO::FunctionItem* item = items.next();
    visit(*item);
    if (item->getType() == KRO::FIT_GROUP) eachItem(static_cast<KRO::FunctionItemGroup*>(item), visit);
  }
}

}  // namespace KROHost
