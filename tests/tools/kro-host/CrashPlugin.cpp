// A plug-in of kro-host's tests, "Crash.rpk", whose code dereferences null
// where a host must name it: "Command" in the command itself; "Panel" puts a
// UI component "CrashPanel" into the active view whose key handler does;
// "Listener" subscribes a bus listener that does on "CRASH_NOW" and posts it.
// Its other code logs, as "Crash: <where>: <text>", what the library's
// describeRunningPluginCall() says there: the start entry; "Describe" in the
// command; "DescribePanel" puts a panel into the active view whose key
// handler logs, posts "DESCRIBE_NOW" to the listener, which logs inside it,
// and logs again once the post has returned (key A); "DescribeGone" puts
// one there that deletes itself in its key handler (key B) and logs then;
// "DescribeNameless" puts one there without a class name, whose handle is
// "NamelessPanel" and whose getClassName() says "Overridden", and which logs
// in its key handler (key C).
#include <KROPluginBase7.h>

#include <cstddef>
#include <string>

namespace {

// A volatile store through a volatile pointer: the compiler can neither see the null
// nor turn the store into a trap of its own.
void dereferenceNull() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

void describe(const char* where) {
  char text[512];
  KRO::describeRunningPluginCall(text, sizeof text);
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(std::string("Crash: ") + where + ": " + text);
}

class CrashListener : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  long OnNotifyMessage(const char* name, WPARAM, LPARAM) override {
    if (name != nullptr && std::string(name) == "CRASH_NOW") dereferenceNull();
    if (name != nullptr && std::string(name) == "DESCRIBE_NOW") describe("listener");
    return 1;
  }
  long OnNotifyMessage(long, WPARAM, LPARAM) override { return 1; }
};

CrashListener& listener() {
  static CrashListener instance;
  return instance;
}

void post(const char* name) {
  listener();
  TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, name, 0, 0);
}

enum class Mode { Crashes, Describes, DeletesItself, Nameless };

class CrashPanel : public KRO::CUIBase {
public:
  CrashPanel(HWND hWnd, Mode mode) : CUIBase(hWnd), m_mode(mode) {
    if (mode == Mode::Nameless) {
      setHandle("NamelessPanel");
      return;
    }
    setClassName(mode == Mode::Crashes ? "CrashPanel" : mode == Mode::Describes ? "DescribePanel" : "GonePanel");
  }
  const std::string& getClassName() const override {
    static const std::string overridden = "Overridden";
    return m_mode == Mode::Nameless ? overridden : CUIBase::getClassName();
  }
  long onKeyDown(unsigned int key, long) override {
    if (m_mode == Mode::Crashes) dereferenceNull();
    if (m_mode == Mode::Describes && key == 'A') {
      describe("panel");
      post("DESCRIBE_NOW");
      describe("panel after the post");
    }
    if (m_mode == Mode::Nameless && key == 'C') describe("nameless panel");
    if (m_mode == Mode::DeletesItself && key == 'B') {
      delete this;
      describe("gone panel");
    }
    return 0;
  }

private:
  Mode m_mode;
};

class Crash : public KRO::FunctionPluginBase {
public:
  Crash() {
    setClassName("Crash");
    setHandle("Crash");
  }

  void registerFunctions() override {
    getRootItem()->appendItem(KRO::FIT_ITEM, "Command");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Panel");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Listener");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Describe");
    getRootItem()->appendItem(KRO::FIT_ITEM, "DescribePanel");
    getRootItem()->appendItem(KRO::FIT_ITEM, "DescribeGone");
    getRootItem()->appendItem(KRO::FIT_ITEM, "DescribeNameless");
  }

  void executeFunction(const std::string& name, unsigned, long) override {
    const HWND view = KRO::WindowMsgDispatcher::getSingleton().getActiveWnd();
    if (name == "Command") dereferenceNull();
    if (name == "Panel") new CrashPanel(view, Mode::Crashes);
    if (name == "Listener") post("CRASH_NOW");
    if (name == "Describe") {
      describe("command");
      char cut[8];
      const std::size_t length = KRO::describeRunningPluginCall(cut, sizeof cut);
      TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("Crash: cut to " + std::to_string(length) + ": " + cut);
    }
    if (name == "DescribePanel") new CrashPanel(view, Mode::Describes);
    if (name == "DescribeGone") new CrashPanel(view, Mode::DeletesItself);
    if (name == "DescribeNameless") new CrashPanel(view, Mode::Nameless);
  }
};

Crash* crash = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  describe("start");
  crash = new Crash;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(crash);
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  if (crash != nullptr) KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(crash);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete crash;
  crash = nullptr;
}
