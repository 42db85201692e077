#include <gtest/gtest.h>

#include <type_traits>

#include "KRODynLibManager.h"
#include "PluginManager.h"
#include "VirtualSlot.h"

namespace {

using KRO::PluginManager;

TEST(PluginLayout, RegistryHasNoVirtualTable) {
  EXPECT_FALSE(std::is_polymorphic_v<KRO::KRODynLibManager>);
  EXPECT_FALSE(std::is_copy_constructible_v<KRO::KRODynLibManager>);
  EXPECT_FALSE(std::is_copy_assignable_v<KRO::KRODynLibManager>);
}

TEST(PluginLayout, ManagerKeepsTheListenerTable) {
  using Numeric = long (PluginManager::*)(long, WPARAM, LPARAM);
  using Named = long (PluginManager::*)(const char*, WPARAM, LPARAM);
  EXPECT_TRUE(std::has_virtual_destructor_v<PluginManager>);
  EXPECT_EQ(KROTest::slotOf(static_cast<Numeric>(&PluginManager::OnNotifyMessage)), 1);
  EXPECT_EQ(KROTest::slotOf(static_cast<Named>(&PluginManager::OnNotifyMessage)), 2);
  EXPECT_FALSE(std::is_copy_constructible_v<PluginManager>);
  EXPECT_FALSE(std::is_copy_assignable_v<PluginManager>);
}

class ManagerProbe : public PluginManager {
public:
  bool fieldsInDeclaredOrder() const { return KROTest::ascending({&m_libraryRegistry, &m_loadedLibraries}); }
};

TEST(PluginLayout, ManagerFieldsAreRegistryThenList) { EXPECT_TRUE(ManagerProbe().fieldsInDeclaredOrder()); }

}  // namespace
