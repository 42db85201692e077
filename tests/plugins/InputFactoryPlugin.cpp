// A plug-in that derives an input factory and an input controller from the
// library's exported classes, as real plug-ins do: its factory is registered
// from "dllStartPlugin" to "dllStopPlugin".
#include <KROPluginBase7.h>

#include <memory>
#include <string>

namespace {

class PluginInput : public KRO::CInputBase {
public:
  explicit PluginInput(const std::string& name) : CInputBase("PluginInput") { setName(name); }
  long onKeyDown(unsigned int wParam, long) override { return static_cast<long>(wParam) + 1; }
};

class PluginInputFactory : public KRO::InputFactory {
public:
  PluginInputFactory() : InputFactory("plug-in input", "{PLUGIN-INPUT-FACTORY}", "PluginInput") {}
  KRO::CInputBase* createObject(const std::string& name) override { return new PluginInput(name); }
  void destroyObject(KRO::CInputBase* object) override { delete object; }
};

std::unique_ptr<PluginInputFactory> factory;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() { factory = std::make_unique<PluginInputFactory>(); }

KRO_PLUGIN_EXPORT void dllStopPlugin() { factory.reset(); }
