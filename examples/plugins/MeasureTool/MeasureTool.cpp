// The sample measuring tool, "MeasureTool.rpk": a function plugin whose
// commands form the tree
//
//   Measure            group: a popup of the menu
//     Distance         command
//     -                separator
//     Area             command, hidden from the menu by its state flag
//     Clear            command
//
// Running "Distance" through FunctionPluginManager::executePluginFunc makes
// the tool the active function plugin of the active view. From then on every
// message of that view that no UI component consumed reaches the tool's
// handlers: each left click adds a point, a right click ends the measurement,
// writes the distance to the log and hands the view back to the system state
// (SubFrame::endUserAction).
#include <KROPluginBase7.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void report(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("MeasureTool: " + text, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

std::string pixels(double length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f px", length);
  return text;
}

class MeasureTool : public KRO::FunctionPluginBase {
public:
  MeasureTool() {
    setClassName("MeasureTool");
    setHandle("MeasureTool");
    setDescription("Measures distances between clicks in a 3D view");
    m_version = "7.0";
  }

  void registerFunctions() override {
    auto* measure = static_cast<KRO::FunctionItemGroup*>(getRootItem()->appendItem(KRO::FIT_GROUP, "Measure"));
    measure->appendItem(KRO::FIT_ITEM, "Distance")->setDescription("Distance along the clicked points");
    measure->appendItem(KRO::FIT_SEPARATOR, "-");
    KRO::FunctionItem* area = measure->appendItem(KRO::FIT_ITEM, "Area");
    area->setDescription("Area of the clicked polygon (not in this sample)");
    area->setState(true);  // true keeps a command out of the menu
    measure->appendItem(KRO::FIT_ITEM, "Clear")->setDescription("Forget the points");
  }

  // Runs a command. The empty name is the system state's function: the view
  // went back to it (endUserAction), and the tool stops measuring.
  void executeFunction(const std::string& name, unsigned, long) override {
    if (name == "Distance") {
      m_points.clear();
      m_measuring = true;
      report("left clicks add points, a right click ends the distance");
    } else if (name == "Clear") {
      m_points.clear();
      m_measuring = false;
      report("points cleared");
    } else if (name.empty()) {
      m_measuring = false;
    } else {
      report("\"" + name + "\" is not available in this sample");
    }
  }

  int begin(long) override {
    report("active in the view");
    return 1;
  }

  int end(long) override {
    m_measuring = false;
    report("leaves the view");
    return 1;
  }

  // A point of the measurement. The answer 0 ends the click here: neither
  // the view's own procedure nor anything after the tool sees it.
  long onLButtonDown(KRO::KRO_WORK_CONTEXT* context, unsigned int, long lParam) override {
    if (!m_measuring) return 1;
    const POINT point{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
    if (m_points.empty()) m_scene = context->sceneManager != nullptr ? context->sceneManager->getName() : "";
    m_points.push_back(point);
    report("point " + std::to_string(m_points.size()) + " at (" + std::to_string(point.x) + ", " +
           std::to_string(point.y) + "), " + pixels(length()) + " so far");
    return 0;
  }

  // The end of the measurement.
  long onRButtonUp(KRO::KRO_WORK_CONTEXT* context, unsigned int, long) override {
    if (!m_measuring) return 1;
    if (m_points.size() < 2)
      report("a distance needs two points, " + std::to_string(m_points.size()) + " given");
    else
      report("distance " + pixels(length()) + " over " + std::to_string(m_points.size()) + " points in scene \"" +
             m_scene + "\"");
    m_measuring = false;
    if (KRO::WindowMsgDispatcher* dispatcher = KRO::WindowMsgDispatcher::getSingletonPtr())
      if (KRO::SubFrame* frame = dispatcher->getSubFrame(context->hWnd)) frame->endUserAction();
    return 0;
  }

  // The right button's press belongs to the measurement as its release does.
  long onRButtonDown(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override { return m_measuring ? 0 : 1; }

private:
  double length() const {
    double total = 0;
    for (std::size_t i = 1; i < m_points.size(); ++i)
      total += std::hypot(static_cast<double>(m_points[i].x - m_points[i - 1].x),
                          static_cast<double>(m_points[i].y - m_points[i - 1].y));
    return total;
  }

  bool m_measuring = false;
  std::vector<POINT> m_points;
  std::string m_scene;
};

MeasureTool* tool = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  tool = new MeasureTool;
  if (KRO::FunctionPluginManager* registry = KRO::FunctionPluginManager::getSingletonPtr())
    registry->addFunctionPlugin(tool);
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  if (KRO::FunctionPluginManager* registry = KRO::FunctionPluginManager::getSingletonPtr())
    registry->removeFunctionPlugin(tool);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete tool;
  tool = nullptr;
}
