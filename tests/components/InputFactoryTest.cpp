#include "InputFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "ExpectedTexts.h"
#include "Journal.h"
#include "KROCrt.h"
#include "VirtualSlot.h"
#include "YAVException.h"

namespace {

using KRO::CInputBase;
using KRO::ClassFactory;
using KRO::InputCreator;
using KRO::InputFactory;
using KROTest::Journal;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Property;
using ::testing::ResultOf;
using ::testing::Throws;

using KROTest::Gbk::kNotice;

// A controller that remembers the instance name its factory was given.
class NamedInput : public CInputBase {
public:
  NamedInput(const std::string& className, const std::string& name) : CInputBase(className) { setName(name); }
};

class TestFactory : public InputFactory {
public:
  TestFactory(const std::string& type, const std::string& guid, const std::string& className)
      : InputFactory(type, guid, className) {}

  CInputBase* createObject(const std::string& name) override {
    names.push_back(name);
    return makeNothing ? nullptr : new NamedInput(getClassName(), name);
  }
  void destroyObject(CInputBase* object) override { delete object; }

  std::vector<std::string> names;  // every name createObject received
  bool makeNothing = false;
};

// The registry is process-wide. Every test ends by deleting it, after its
// factories are gone (their destructors would create it again).
class InputCreatorTest : public ::testing::Test {
protected:
  void TearDown() override { delete YAV::Singleton<InputCreator>::getSingletonPtr(); }

  static InputCreator& creator() { return InputCreator::getSingleton(); }
  static std::vector<std::string> registeredGuids() {
    std::vector<std::string> guids;
    for (const auto& entry : creator().getFactoryList()) guids.push_back(entry.first);
    return guids;
  }

  Journal journal;  // log lines and message boxes
};

using Created = std::unique_ptr<CInputBase>;

TEST_F(InputCreatorTest, DestroyingACopyOfTheRegistryLeavesTheInstanceInPlace) {
  TestFactory factory("T1", "G1", "N1");
  InputCreator* instance = InputCreator::getSingletonPtr();
  { const InputCreator copy(*instance); }
  EXPECT_EQ(YAV::Singleton<InputCreator>::getSingletonPtr(), instance);
  EXPECT_EQ(InputCreator::getSingleton().getFactory("G1"), &factory);
}

TEST_F(InputCreatorTest, FactoryIsRegisteredUnderItsGuidAndFoundByItsClassName) {
  TestFactory factory("T1", "G1", "N1");
  EXPECT_EQ(factory.getType(), "T1");
  EXPECT_EQ(factory.getGuid(), "G1");
  EXPECT_EQ(factory.getClassName(), "N1");

  EXPECT_EQ(creator().getFactory("G1"), &factory);
  EXPECT_EQ(creator().getFactoryList(), (std::map<std::string, InputFactory*>{{"G1", &factory}}));
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
  EXPECT_EQ(creator().getFactory("T1"), nullptr);
  EXPECT_EQ(creator().getFactory("N1"), nullptr);

  Created made(creator().createByClassName("N1"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getClassName(), "N1");
  EXPECT_EQ(factory.names.size(), 1u);
  EXPECT_THAT(journal.events(), IsEmpty());
}

TEST_F(InputCreatorTest, SecondFactoryOfAGuidIsLoggedOnceAndLeavesTheFirstRegistered) {
  TestFactory first("T1", "G1", "N1");
  {
    TestFactory second("T2", "G1", "N2");
    EXPECT_THAT(journal.events(), ElementsAre("log The Container factory of the ContainerG1has been created."));
    EXPECT_EQ(creator().getFactory("G1"), &first);
    EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
  }
  // The unregistered duplicate takes nothing with it when it goes.
  EXPECT_EQ(creator().getFactory("G1"), &first);
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
}

std::string baseName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

TEST_F(InputCreatorTest, OneArgumentAddFactoryThrowsNumberSevenForARegisteredGuid) {
  TestFactory factory("T1", "G1", "N1");
  EXPECT_THAT([&] { creator().addFactory(&factory); },
              Throws<YAV::Exception>(AllOf(
                  Property(&YAV::Exception::getNumber, 7),
                  Property(&YAV::Exception::getDescription, "The Input factory of the InputerG1 has been created"),
                  Property(&YAV::Exception::getSource, "InputFactory::addFactory"),
                  ResultOf([](const YAV::Exception& e) { return baseName(e.getFile()); }, "KROPluginBase.cpp"),
                  Property(&YAV::Exception::getLine, 365))));
  EXPECT_THAT(registeredGuids(), ElementsAre("G1"));
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
  EXPECT_THAT(journal.events(), IsEmpty());
}

// getGuid() is asked through the table, so a factory that overrides it is
// registered under its own answer.
class RekeyedFactory : public TestFactory {
public:
  RekeyedFactory() : TestFactory("T", "G1", "N1") {}
  const std::string& getGuid() override { return m_key; }

private:
  std::string m_key = "Rekeyed";
};

TEST_F(InputCreatorTest, OneArgumentAddFactoryRegistersUnderWhatGetGuidAnswers) {
  RekeyedFactory factory;
  creator().removeFactory("G1");
  EXPECT_THAT(creator().getClassNameSet(), IsEmpty());
  creator().addFactory(&factory);
  EXPECT_THAT(registeredGuids(), ElementsAre("Rekeyed"));
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
}

TEST_F(InputCreatorTest, NullFactoriesAndUnknownGuidsChangeNothing) {
  TestFactory factory("T1", "G1", "N1");
  creator().addFactory(nullptr);
  creator().addFactory(nullptr, "G2");
  creator().addFactory(nullptr, "G1");
  creator().removeFactory("G2");
  creator().removeFactory("");
  EXPECT_THAT(registeredGuids(), ElementsAre("G1"));
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
  EXPECT_THAT(journal.events(), IsEmpty());
}

TEST_F(InputCreatorTest, FactoriesOfOneClassNameAreTakenInGuidOrderAndRemovedOneNameAtATime) {
  TestFactory later("TB", "GB", "N1");
  TestFactory other("TC", "GC", "N2");
  auto smaller = std::make_unique<TestFactory>("TA", "GA", "N1");
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1", "N2", "N1"));
  EXPECT_THAT(registeredGuids(), ElementsAre("GA", "GB", "GC"));

  Created first(creator().createByClassName("N1"));
  EXPECT_EQ(smaller->names.size(), 1u);
  EXPECT_THAT(later.names, IsEmpty());

  // The first occurrence of the name goes, whichever registration it came from.
  smaller.reset();
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N2", "N1"));
  EXPECT_EQ(creator().getFactory("GA"), nullptr);
  Created second(creator().createByClassName("N1"));
  EXPECT_EQ(later.names.size(), 1u);
}

TEST_F(InputCreatorTest, DestroyingAFactoryUnregistersItsGuidAndOneClassName) {
  TestFactory stays("T1", "G1", "N1");
  { TestFactory goes("T2", "G2", "N1"); }
  EXPECT_EQ(creator().getFactory("G2"), nullptr);
  EXPECT_THAT(registeredGuids(), ElementsAre("G1"));
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));
}

TEST_F(InputCreatorTest, CopiedOrAssignedFactoryLeavesOnlyItsOwnRegistrationBehind) {
  TestFactory original("T1", "G1", "N1");
  {
    TestFactory copy(original);
    EXPECT_EQ(copy.getGuid(), "G1");
    EXPECT_EQ(copy.getClassName(), "N1");
    EXPECT_EQ(creator().getFactory("G1"), &original);
  }
  EXPECT_EQ(creator().getFactory("G1"), &original);
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N1"));

  {
    TestFactory assigned("T2", "G2", "N2");
    assigned = original;
    EXPECT_EQ(assigned.getGuid(), "G1");
    EXPECT_EQ(creator().getFactory("G2"), &assigned);
  }
  // No entry is left pointing at the assigned factory, though it no longer
  // carried the GUID it was registered under.
  EXPECT_THAT(registeredGuids(), ElementsAre("G1"));
  EXPECT_EQ(creator().getFactory("G1"), &original);
}

TEST_F(InputCreatorTest, CreationByClassNameUsesTheGuidItFoundTheFactoryUnder) {
  TestFactory factory("T1", "G1", "N1");
  creator().addFactory(&factory, "Alias");
  creator().removeFactory("G1");
  EXPECT_THAT(registeredGuids(), ElementsAre("Alias"));

  Created made(creator().createByClassName("N1"));
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(factory.names.size(), 1u);
  EXPECT_THAT(journal.events(), IsEmpty());
}

// The factory among `factories` that made what createByClassName(className)
// made, or null when it made nothing.
const TestFactory* madeBy(const std::string& className,
                          const std::map<std::string, std::unique_ptr<TestFactory>>& factories) {
  std::map<const TestFactory*, std::size_t> before;
  for (const auto& entry : factories)
    if (entry.second) before[entry.second.get()] = entry.second->names.size();
  Created made(InputCreator::getSingleton().createByClassName(className));
  for (const auto& entry : before)
    if (entry.first->names.size() != entry.second) return made != nullptr ? entry.first : nullptr;
  return nullptr;
}

// Registered in shuffled order and destroyed in another, while the others
// stay: each look-up answers with the smallest GUID of the class name, and
// each destruction takes the first listed occurrence of its name.
TEST_F(InputCreatorTest, FactoriesSharingAClassNameAnswerBySmallestGuidWhateverTheOrder) {
  std::map<std::string, std::unique_ptr<TestFactory>> factories;
  for (const auto& [guid, className] : std::vector<std::pair<std::string, std::string>>{
           {"G4", "N"}, {"G2", "M"}, {"G7", "N"}, {"G1", "N"}, {"G5", "M"}, {"G3", "N"}})
    factories[guid] = std::make_unique<TestFactory>("T", guid, className);
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("N", "M", "N", "N", "M", "N"));
  EXPECT_EQ(madeBy("N", factories), factories["G1"].get());
  EXPECT_EQ(madeBy("M", factories), factories["G2"].get());

  struct Step {
    std::string destroyed;
    std::vector<std::string> listed;
    std::string makesN, makesM;  // GUIDs; empty: nothing
  };
  const Step steps[] = {
      {"G1", {"M", "N", "N", "M", "N"}, "G3", "G2"},
      {"G5", {"N", "N", "M", "N"}, "G3", "G2"},
      {"G4", {"N", "M", "N"}, "G3", "G2"},
      {"G2", {"N", "N"}, "G3", ""},
      {"G3", {"N"}, "G7", ""},
      {"G7", {}, "", ""},
  };
  const auto factoryOf = [&](const std::string& guid) { return guid.empty() ? nullptr : factories[guid].get(); };
  for (const Step& step : steps) {
    SCOPED_TRACE("after destroying " + step.destroyed);
    factories[step.destroyed].reset();
    EXPECT_EQ(creator().getFactory(step.destroyed), nullptr);
    EXPECT_EQ(creator().getClassNameSet(), step.listed);
    EXPECT_EQ(madeBy("N", factories), factoryOf(step.makesN));
    EXPECT_EQ(madeBy("M", factories), factoryOf(step.makesM));
  }
  EXPECT_THAT(creator().getFactoryList(), IsEmpty());
}

// Assignment gives a registered factory another class name and keeps its
// registration: look-ups go by the new name, and its destruction takes the
// first listed occurrence of the new name, not of the one it was listed with.
TEST_F(InputCreatorTest, ClassNameGivenByAssignmentIsTheOneLookUpsAndRemovalGoBy) {
  auto renamed = std::make_unique<TestFactory>("T1", "G1", "Old");
  TestFactory carrier("T2", "G2", "New");
  ASSERT_NE(Created(creator().createByClassName("Old")), nullptr);

  const TestFactory source(carrier);  // a copy: not registered
  *renamed = source;
  EXPECT_EQ(renamed->getClassName(), "New");
  EXPECT_EQ(creator().getFactory("G1"), renamed.get());
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("Old", "New"));

  renamed->names.clear();
  Created made(creator().createByClassName("New"));
  EXPECT_EQ(renamed->names.size(), 1u);  // G1 before G2
  EXPECT_THAT(carrier.names, IsEmpty());
  EXPECT_EQ(creator().createByClassName("Old"), nullptr);

  renamed.reset();
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre("Old"));
  EXPECT_THAT(registeredGuids(), ElementsAre("G2"));
  Created next(creator().createByClassName("New"));
  EXPECT_EQ(carrier.names.size(), 1u);
}

// A factory that takes its class name only in its own constructor, after the
// registration, or changes it later itself.
class RenamingFactory : public TestFactory {
public:
  RenamingFactory(const std::string& guid, const std::string& className) : TestFactory("T", guid, "") {
    m_inputClassName = className;
  }
  void rename(const std::string& className) { m_inputClassName = className; }
};

TEST_F(InputCreatorTest, ClassNameSetAfterTheRegistrationIsTheOneLookUpsGoBy) {
  RenamingFactory late("G1", "Set late");
  EXPECT_THAT(creator().getClassNameSet(), ElementsAre(""));
  EXPECT_EQ(creator().createByClassName(""), nullptr);
  Created made(creator().createByClassName("Set late"));
  EXPECT_EQ(late.names.size(), 1u);

  // A name changed away is not answered with the factory any longer; a later
  // factory of that name answers instead.
  TestFactory other("T", "G2", "Set late");
  late.rename("Elsewhere");
  Created next(creator().createByClassName("Set late"));
  EXPECT_EQ(late.names.size(), 1u);
  EXPECT_EQ(other.names.size(), 1u);
}

// A name changed, after the factory was filed, to one that no other factory
// has: the factory is found by it, as a walk over the registry finds it,
// and no longer by its old name; then again after a second renaming.
TEST_F(InputCreatorTest, ClassNameChangedAfterTheFactoryWasFiledIsFoundByTheNewName) {
  RenamingFactory factory("G1", "Old");
  TestFactory other("T", "G2", "Other");
  Created filed(creator().createByClassName("Old"));  // files both
  ASSERT_NE(filed, nullptr);
  factory.rename("New");
  Created renamed(creator().createByClassName("New"));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->getClassName(), "New");
  EXPECT_EQ(creator().createByClassName("Old"), nullptr);
  factory.rename("Newer");
  Created again(creator().createByClassName("Newer"));
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(factory.names.size(), 3u);
  Created unchanged(creator().createByClassName("Other"));
  EXPECT_EQ(other.names.size(), 1u);
}

// A factory whose controllers carry another class name is warned of at each
// creation, naming both; one whose controllers carry its own is not.
class OtherClassFactory : public TestFactory {
public:
  using TestFactory::TestFactory;
  CInputBase* createObject(const std::string& name) override { return new NamedInput("Walker", name); }
};

TEST_F(InputCreatorTest, AFactoryMakingAnotherClassThanItsOwnIsWarnedOfNamingBoth) {
  OtherClassFactory walker("T", "{WALK}", "SurveyWalker");
  TestFactory plain("T", "{PLAIN}", "Plain");
  Created made(creator().createByClassName("SurveyWalker"));
  Created own(creator().createByClassName("Plain"));
  EXPECT_THAT(journal.eventsStartingWith("log "),
              ElementsAre("log Warning: input factory SurveyWalker (GUID {WALK}) made an input controller of class "
                          "Walker; views hold it under that class name, not under SurveyWalker"));
}

TEST_F(InputCreatorTest, CopiesOfTheRegistryAnswerFromTheirOwnFactories) {
  TestFactory first("T", "G2", "N");
  InputCreator copy(creator());
  TestFactory smaller("T", "G1", "N");
  Created fromCopy(copy.createByClassName("N"));
  Created fromInstance(creator().createByClassName("N"));
  EXPECT_EQ(first.names.size(), 1u);
  EXPECT_EQ(smaller.names.size(), 1u);

  copy = creator();
  Created fromAssigned(copy.createByClassName("N"));
  EXPECT_EQ(smaller.names.size(), 2u);
}

TEST_F(InputCreatorTest, UnknownClassNameGivesNullWithoutNotice) {
  TestFactory factory("T1", "G1", "N1");
  EXPECT_EQ(creator().createByClassName("n1"), nullptr);
  EXPECT_EQ(creator().createByClassName("G1"), nullptr);
  EXPECT_THAT(factory.names, IsEmpty());
  EXPECT_THAT(journal.events(), IsEmpty());
}

// The counter is process-wide and starts at 0 when the library is loaded.
// ctest runs every test case in a process of its own, so here it is fresh.
TEST_F(InputCreatorTest, GeneratedNamesCountEveryCreationByGuidAlsoTheFailedOnes) {
  TestFactory factory("T1", "G1", "N1");
  Created first(creator().create("G1"));
  EXPECT_EQ(creator().createByClassName("Nobody"), nullptr);  // generates no name
  EXPECT_EQ(creator().create("Missing"), nullptr);
  Created third(creator().createByClassName("N1"));

  // std::regex: GoogleTest's own regular expressions on Windows know no
  // brackets or counts.
  const std::string dateAndTime = "[0-9]{2}/[0-9]{2}/[0-9]{2}[0-9]{2}:[0-9]{2}:[0-9]{2}";
  const auto matches = [](const std::string& pattern) {
    return ResultOf([pattern](const std::string& name) { return std::regex_match(name, std::regex(pattern)); }, true);
  };
  ASSERT_EQ(factory.names.size(), 2u);
  EXPECT_THAT(factory.names[0], matches("Inputer::::0::" + dateAndTime));
  EXPECT_THAT(factory.names[1], matches("Inputer::::2::" + dateAndTime));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), factory.names[0]);
  EXPECT_THAT(journal.events(),
              ElementsAre("box " + kNotice + "|Cannot find an Input factory to deal with ContainerMissing"));
}

// Sets TZ and puts the earlier setting back. putenv keeps the string it is
// given, so the strings live as long as the program.
class TimeZone {
public:
  explicit TimeZone(const char* setting) : m_saved(keep(std::getenv("TZ"))) { putenv(keep(setting)); }
  ~TimeZone() {
    if (m_saved != nullptr) {
      putenv(m_saved);
      return;
    }
    // Unsets TZ: "TZ=" does on Windows, "TZ" does with glibc (where "TZ="
    // sets it empty); each runtime refuses or overrides the other form.
    static char emptied[] = "TZ=";
    static char removed[] = "TZ";
    putenv(emptied);
    putenv(removed);
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  // "TZ=" + value, kept for the rest of the program; null for null.
  static char* keep(const char* value) {
    static std::vector<std::unique_ptr<std::string>> kept;
    if (value == nullptr) return nullptr;
    kept.push_back(std::make_unique<std::string>("TZ=" + std::string(value)));
    return kept.back()->data();
  }

  char* m_saved;
};

int hourOf(const std::string& generatedName) { return std::stoi(generatedName.substr(generatedName.size() - 8, 2)); }

// The hour of the runtime's time text under the zone `setting`.
int runtimeHourIn(const char* setting) {
  const TimeZone zone(setting);
  _tzset();
  char text[16] = {};
  _strtime(text);
  return std::stoi(std::string(text, 2));
}

// The names show the time in the zone of the moment of their creation: a
// change of TZ shows in the very next name, within the same second too.
TEST_F(InputCreatorTest, GeneratedNamesFollowAChangeOfTheTimeZoneAtOnce) {
  if ((runtimeHourIn("KRO-12") - runtimeHourIn("UTC0") + 24) % 24 != 12)
    GTEST_SKIP() << "this runtime's time texts do not follow TZ (Windows' read the system's local time)";
  TestFactory factory("T1", "G1", "N1");
  {
    const TimeZone utc("UTC0");
    Created first(creator().create("G1"));
    const TimeZone ahead("KRO-12");
    Created second(creator().create("G1"));
  }
  ASSERT_EQ(factory.names.size(), 2u);
  EXPECT_EQ((hourOf(factory.names[1]) - hourOf(factory.names[0]) + 24) % 24, 12)
      << factory.names[0] << " " << factory.names[1];
}

TEST_F(InputCreatorTest, CreationWithANameHandsTheNameAndTheResultOverUnchanged) {
  TestFactory factory("T1", "G1", "N1");
  Created unnamed(creator().create("", "G1"));
  Created named(creator().create("mine", "G1"));
  factory.makeNothing = true;
  EXPECT_EQ(creator().create("nothing", "G1"), nullptr);

  EXPECT_THAT(factory.names, ElementsAre("", "mine", "nothing"));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->getName(), "");
  EXPECT_THAT(journal.events(), IsEmpty());
}

LRESULT CALLBACK quietProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST_F(InputCreatorTest, UnknownGuidShowsANoticeOwnedByTheActiveWindowAndGivesNull) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = quietProc;
  windowClass.lpszClassName = "KROInputCreatorTest";
  RegisterClassA(&windowClass);  // 0 when an earlier case of this process registered it
  const HWND owner = CreateWindowExA(0, "KROInputCreatorTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  SetActiveWindow(owner);

  struct Notice {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
  };
  std::vector<Notice> notices;
  const auto previous = KROPlatform::setMessageBoxHandler(
      [&notices](HWND hWnd, const std::string& text, const std::string& caption, UINT type) {
        notices.push_back({hWnd, text, caption, type});
        return IDOK;
      });
  TestFactory factory("T1", "G1", "N1");
  EXPECT_EQ(creator().create("Unknown"), nullptr);
  EXPECT_EQ(creator().create("name", "G1 "), nullptr);
  KROPlatform::setMessageBoxHandler(previous);
  DestroyWindow(owner);

  ASSERT_EQ(notices.size(), 2u);
  const std::string expected[] = {"Cannot find an Input factory to deal with ContainerUnknown",
                                  "Cannot find an Input factory to deal with ContainerG1 "};
  for (std::size_t i = 0; i < notices.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(notices[i].owner, owner);
    EXPECT_EQ(notices[i].text, expected[i]);
    EXPECT_EQ(notices[i].caption, kNotice);
    EXPECT_EQ(notices[i].type, UINT{MB_OK});
  }
  EXPECT_THAT(factory.names, IsEmpty());
}

TEST_F(InputCreatorTest, RegistryIsCreatedOnFirstUseOfItsOwnAccessorsOnly) {
  EXPECT_EQ(YAV::Singleton<InputCreator>::getSingletonPtr(), nullptr);
  InputCreator* registry = InputCreator::getSingletonPtr();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(YAV::Singleton<InputCreator>::getSingletonPtr(), registry);
  EXPECT_EQ(&InputCreator::getSingleton(), registry);
  EXPECT_EQ(InputCreator::getSingletonPtr(), registry);

  {
    TestFactory factory("T1", "G1", "N1");
    delete InputCreator::getSingletonPtr();
    EXPECT_EQ(YAV::Singleton<InputCreator>::getSingletonPtr(), nullptr);
  }
  // The factory's destructor asked for the registry and got a fresh one.
  ASSERT_NE(YAV::Singleton<InputCreator>::getSingletonPtr(), nullptr);
  EXPECT_THAT(creator().getFactoryList(), IsEmpty());
  EXPECT_THAT(creator().getClassNameSet(), IsEmpty());
}

// The factory is plug-in code: what it throws ends at the registry, which
// logs it and creates nothing, whichever way the creation was asked for.
TEST_F(InputCreatorTest, ExceptionOfAFactoryIsLoggedAndCreatesNothing) {
  struct Broken : TestFactory {
    Broken() : TestFactory("T1", "G1", "N1") {}
    CInputBase* createObject(const std::string&) override { throw std::runtime_error("no controller"); }
  } factory;
  EXPECT_EQ(creator().create("G1"), nullptr);
  EXPECT_EQ(creator().create("named", "G1"), nullptr);
  EXPECT_EQ(creator().createByClassName("N1"), nullptr);
  EXPECT_EQ(journal.eventsStartingWith("log "),
            std::vector<std::string>(3, "log createObject of input factory G1 threw: no controller"));
  EXPECT_THAT(journal.eventsStartingWith("box "), IsEmpty());
}

}  // namespace
