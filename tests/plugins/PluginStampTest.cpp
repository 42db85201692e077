// The build stamp that kro_add_plugin puts into every plug-in, read from the
// file before the plug-in is loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ExpectedTexts.h"
#include "Journal.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::ElementsAreArray;
using ::testing::Matcher;

using KROTest::Gbk::kFailed;
using KROTest::Gbk::kLoad;
using KROTest::Gbk::kNotice;

const std::string kStamp = std::string("sdk=") + KRO_TEST_SDK_VERSION + " abi=" + KRO_TEST_BINARY_INTERFACE;
const std::string kOwn =
    std::string("KROPluginBase7 ") + KRO_TEST_SDK_VERSION + " with binary interface " + KRO_TEST_BINARY_INTERFACE;

// `bytes` with the interface number of its build stamp (the stamp's last
// character) replaced by `digit`, wherever the file holds the stamp's text
// (debugging information may repeat it); the file keeps its size.
std::string restamped(std::string bytes, char digit) {
  std::size_t at = bytes.find(kStamp);
  EXPECT_NE(at, std::string::npos) << "the plug-in carries no stamp \"" << kStamp << "\"";
  for (; at != std::string::npos; at = bytes.find(kStamp, at + 1)) bytes[at + kStamp.size() - 1] = digit;
  return bytes;
}

// The stamped number with its last digit changed: another interface.
std::string otherInterface() {
  const std::string own = KRO_TEST_BINARY_INTERFACE;
  return own.substr(0, own.size() - 1) + static_cast<char>(own.back() == '9' ? '0' : own.back() + 1);
}

// A compatible stamp loads as before, and so does a plug-in without one; a
// plug-in stamped with another interface, or with a stamp that names none,
// is refused before the system maps it (no "load": none of its code ran),
// with both versions in the log, and counts as a failed load.
TEST(PluginStamp, APluginBuiltAgainstAnotherInterfaceIsRefusedAndOneWithoutAStampLoads) {
  const std::string alpha = KROTest::contentsOf(KROTest::builtPlugin("Alpha"));
  struct Case {
    const char* name;
    std::string bytes;
    std::function<std::vector<Matcher<std::string>>(const std::string& path)> expected;
  };
  const auto loads = [](const char* tag) {
    return [tag](const std::string& path) -> std::vector<Matcher<std::string>> {
      return {"load " + path, std::string("start ") + tag, "post PLUGIN_LOADED " + path + " 1"};
    };
  };
  const auto refused = [](const std::string& reason) {
    return [reason](const std::string& path) -> std::vector<Matcher<std::string>> {
      return {"log Plug-in " + path + reason + "; this library is " + kOwn + ": not loaded",
              "box " + kNotice + "|" + kLoad + path + kFailed, "post PLUGIN_LOADED " + path + " 1"};
    };
  };
  const Case cases[] = {
      {"stamped by this SDK", alpha, loads("Alpha")},
      {"no stamp", KROTest::contentsOf(KROTest::builtPlugin("Unstamped")), loads("Unstamped")},
      {"another interface", restamped(alpha, otherInterface().back()),
       refused(std::string(" was built against KROPluginBase7 ") + KRO_TEST_SDK_VERSION + " with binary interface " +
               otherInterface())},
      {"no interface number", restamped(alpha, 'x'),
       refused(" carries a build stamp that names no binary interface (\"" + kStamp.substr(0, kStamp.size() - 1) +
               "x\")")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginDirectory plugins("stamp");
    plugins.placeFile("Plugin.rpk", c.bytes);
    const std::string path = plugins.pathOf("Plugin.rpk");

    Journal journal;
    auto manager = std::make_unique<PluginManager>();
    manager->loadPlugins(plugins.dir());
    EXPECT_THAT(journal.events(), ElementsAreArray(c.expected(path)));
  }
}

}  // namespace
