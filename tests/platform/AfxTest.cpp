#include "Afx.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

HINSTANCE fakeModule(std::uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

TEST(AfxModuleState, ProcessStateIsCurrentUntilSomeoneSwitches) {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->m_hCurrentInstanceHandle, GetModuleHandleA(nullptr));
  EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(AfxModuleState, ConstructionTakesModuleAndApplication) {
  CWinApp app("Demo");
  AFX_MODULE_STATE state(fakeModule(0x4000), &app);
  EXPECT_EQ(state.m_hCurrentInstanceHandle, fakeModule(0x4000));
  EXPECT_EQ(state.m_hCurrentResourceHandle, fakeModule(0x4000));
  EXPECT_EQ(state.m_pCurrentWinApp, &app);
  EXPECT_STREQ(state.m_lpszCurrentAppName, "Demo");

  AFX_MODULE_STATE empty;
  EXPECT_EQ(empty.m_hCurrentInstanceHandle, nullptr);
  EXPECT_EQ(empty.m_pCurrentWinApp, nullptr);
  EXPECT_EQ(empty.m_lpszCurrentAppName, nullptr);
}

TEST(AfxModuleState, ManageStateSwitchesForTheScopeAndNests) {
  AFX_MODULE_STATE* const caller = AfxGetModuleState();
  AFX_MODULE_STATE outer(fakeModule(0x1000));
  AFX_MODULE_STATE inner(fakeModule(0x2000));
  {
    AFX_MANAGE_STATE(&outer);
    EXPECT_EQ(AfxGetModuleState(), &outer);
    EXPECT_EQ(AfxGetResourceHandle(), fakeModule(0x1000));
    {
      AFX_MANAGE_STATE(&inner);
      EXPECT_EQ(AfxGetModuleState(), &inner);
    }
    EXPECT_EQ(AfxGetModuleState(), &outer);
  }
  EXPECT_EQ(AfxGetModuleState(), caller);
}

TEST(AfxModuleState, ManageStateRestoresWhenAnExceptionLeaves) {
  AFX_MODULE_STATE* const caller = AfxGetModuleState();
  AFX_MODULE_STATE other(fakeModule(0x3000));
  const auto throwing = [&] {
    AFX_MANAGE_STATE(&other);
    throw std::runtime_error("leaves");
  };
  EXPECT_THROW(throwing(), std::runtime_error);
  EXPECT_EQ(AfxGetModuleState(), caller);
}

TEST(AfxModuleState, NullSelectsTheProcessState) {
  AFX_MODULE_STATE* const process = AfxGetModuleState();
  AFX_MODULE_STATE other(fakeModule(0x5000));
  AFX_MANAGE_STATE(&other);
  AFX_MODULE_STATE* previous = AfxSetModuleState(nullptr);
  EXPECT_EQ(previous, &other);
  EXPECT_EQ(AfxGetModuleState(), process);
  AfxSetModuleState(previous);
}

TEST(AfxModuleState, ResourceHandleChangesOnlyTheCurrentState) {
  AFX_MODULE_STATE a(fakeModule(0x1000));
  AFX_MODULE_STATE b(fakeModule(0x2000));
  {
    AFX_MANAGE_STATE(&a);
    AfxSetResourceHandle(fakeModule(0x9000));
    EXPECT_EQ(AfxGetResourceHandle(), fakeModule(0x9000));
    EXPECT_EQ(AfxGetInstanceHandle(), fakeModule(0x1000));
  }
  EXPECT_EQ(a.m_hCurrentResourceHandle, fakeModule(0x9000));
  EXPECT_EQ(b.m_hCurrentResourceHandle, fakeModule(0x2000));
}

TEST(AfxModuleState, SwitchOnOneThreadLeavesOthersAlone) {
  AFX_MODULE_STATE mine(fakeModule(0x1000));
  AFX_MANAGE_STATE(&mine);
  AFX_MODULE_STATE* seenElsewhere = nullptr;
  std::thread other([&] { seenElsewhere = AfxGetModuleState(); });
  other.join();
  EXPECT_NE(seenElsewhere, &mine);
  EXPECT_EQ(AfxGetModuleState(), &mine);
}

// Counts its destruction, so that a test sees whether Delete() freed it.
class CountedException : public CException {
public:
  CountedException(int& destroyed, BOOL autoDelete) : CException(autoDelete), m_destroyed(destroyed) {}
  ~CountedException() override { ++m_destroyed; }

private:
  int& m_destroyed;
};

TEST(AfxException, ThrownByPointerAndFreedByDelete) {
  int destroyed = 0;
  try {
    throw new CountedException(destroyed, TRUE);
  } catch (CException* e) {
    e->Delete();
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(AfxException, DeleteLeavesAnExceptionThatLivesElsewhere) {
  int destroyed = 0;
  {
    CountedException onStack(destroyed, FALSE);
    onStack.Delete();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(AfxApplication, NameIsCopiedOrStaysNull) {
  std::string name = "Host";
  CWinApp named(name.c_str());
  name = "changed";
  EXPECT_STREQ(named.m_pszAppName, "Host");
  CWinApp unnamed;
  EXPECT_EQ(unnamed.m_pszAppName, nullptr);
}

TEST(AfxThread, PreTranslateMessageHandlesNothingByDefault) {
  CWinThread thread;
  MSG msg{};
  EXPECT_EQ(thread.PreTranslateMessage(&msg), FALSE);
}

}  // namespace
