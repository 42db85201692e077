/*
 * Loads a small probe library through YAV::DynLib and checks which file was taken, how its exports
 * resolve and what remains after an unload. The probe's function returns 7, so a call through a
 * resolved pointer proves that a working copy is mapped. Two fixtures prepare files on disk: one
 * tries bare names and moves the process's current directory, the other keeps the probe's bytes in
 * memory to write whole or shortened copies. A test loads first, then asks for symbols or
 * addresses, and unloads last, because those queries must answer null, false or empty once the
 * library is gone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "KROKernel.h"
#include "KROLibraryFile.h"
#include "KROPlatform.h"
#include "KROWin32.h"
#include "PlatformSide.h"
#include "YAVDynLib.h"
#include "YAVException.h"

namespace {

namespace fs = std::filesystem;

// The description of the exception that load() threw; empty when it loaded.
std::string failureOfLoad(YAV::DynLib& library) {
  // A YAV::Exception becomes text to compare; an exception of another type passes through and
  // fails the running test.
  try {
    library.load();
  } catch (const YAV::Exception& e) {
    return e.getDescription();
  }
  return "";
}

// A library loaded by its file name alone, from a fresh current directory;
// the fixture puts the working directory back and removes every file it
// placed, in the program's directory too.
class BareLibraryName : public ::testing::Test {
protected:
  // Garbage and Directory both exist under the wanted name without being loadable, which sets them
  // apart from Nothing: the search is expected to stop at them and not go on.
  enum class Place { Nothing, Library, Garbage, Directory };

  void SetUp() override {
    m_previous = fs::current_path();
    m_current = fs::temp_directory_path() / ("kro_dynlib_" + std::to_string(::getpid()));
    // Process ids are reused, so a killed run may have left this directory behind with the same
    // file names in it, and copy_file throws when its target exists.
    fs::remove_all(m_current);
    fs::create_directories(m_current);
    fs::current_path(m_current);
  }

  void TearDown() override {
    // The process has to leave the directory before it is deleted: Windows does not remove one
    // that is a current directory.
    fs::current_path(m_previous);
    // With an error code the removals report failure instead of throwing, so one file that is
    // still in use does not keep the others from being removed.
    std::error_code ignored;
    fs::remove_all(m_current, ignored);
    for (const fs::path& placed : m_placed) fs::remove_all(placed, ignored);
  }

  // A name no other case or process uses, so that no earlier load answers.
  std::string freshName() {
    // Static, because a new fixture object is built for each test while the count must go on:
    // process 123 gets kro_bare_123_1.rpk, then kro_bare_123_2.rpk, whichever test asks.
    static int serial = 0;
    return "kro_bare_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".rpk";
  }

  static fs::path applicationDirectory() {
    char program[4096] = {};
    // A null module asks for the running program's own file, so the result does not depend on the
    // current directory, which SetUp has changed.
    GetModuleFileNameA(nullptr, program, sizeof program);
    return fs::path(program).parent_path();
  }

  void place(Place what, const fs::path& dir, const std::string& name) {
    const fs::path path = dir / name;
    switch (what) {
      case Place::Nothing: return;
      case Place::Library: fs::copy_file(KRO_DYNLIB_PROBE, path); break;
      // The stream is a temporary that closes at the end of the statement, so the text is in the
      // file before a load looks at it.
      case Place::Garbage: std::ofstream(path) << "this is not a library\n"; break;
      case Place::Directory: fs::create_directory(path); break;
    }
    // What lies in the current directory goes with it in TearDown; anything placed elsewhere has
    // to be remembered by path. Nothing returned earlier, so no path is noted for it.
    if (dir != m_current) m_placed.push_back(path);
  }

  fs::path m_current;

private:
  fs::path m_previous;
  std::vector<fs::path> m_placed;
};
using BareLibraryNameStandIn = BareLibraryName;

TEST_F(BareLibraryName, IsSearchedForInTheProgramsDirectoryThenTheSystemsThenTheCurrentOne) {
  const struct Case {
    const char* name;
    Place inApplication;
    Place inCurrent;
    bool loads;
    const char* failingDirectory;  // "application", "current", or null: found nowhere
  } cases[] = {
      {"only in the current directory", Place::Nothing, Place::Library, true, nullptr},
      {"only in the program's directory", Place::Library, Place::Nothing, true, nullptr},
      {"the program's directory comes first", Place::Library, Place::Garbage, true, nullptr},
      {"a directory of that name stops the search", Place::Directory, Place::Library, false, "application"},
      {"a broken file in the current directory", Place::Nothing, Place::Garbage, false, "current"},
      {"the first file found is the one tried", Place::Garbage, Place::Library, false, "application"},
      {"found nowhere", Place::Nothing, Place::Nothing, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = freshName();
    // Both places are filled before the load, so a row shows which one wins. With garbage beside
    // the program and a good copy in the current directory the load must fail: the search ends at
    // the first entry found, not at the first that works.
    place(c.inApplication, applicationDirectory(), name);
    place(c.inCurrent, m_current, name);

    YAV::DynLib library(name);
    const std::string reason = failureOfLoad(library);
    EXPECT_EQ(library.isLoaded(), c.loads) << reason;
    if (c.loads) {
      const auto probe = reinterpret_cast<int (*)()>(library.getSymbol("kroDynLibProbe"));
      // An assertion that ends the test, as the next line would call through a null pointer.
      ASSERT_NE(probe, nullptr);
      EXPECT_EQ(probe(), 7);
      // The object keeps the name it was given, not the path at which the search found the file.
      EXPECT_EQ(library.libraryName(), name);
      // Unloaded within the row, because Windows does not delete the file of a library that is
      // still mapped and TearDown has to remove it.
      library.unload();
      continue;
    }
    EXPECT_NE(reason.find("Could not load dynamic library " + name), std::string::npos) << reason;
    // The wording for a file that was found but refused differs between platforms, so the general
    // test looks closer at the row without a candidate: a slash in that reason would mean that
    // some path was named.
    if (c.failingDirectory == nullptr) {
      EXPECT_EQ(reason.find('/'), std::string::npos) << "no file was found, so none is named: " << reason;
    }
  }
}

TEST_F(BareLibraryNameStandIn, TheReasonOfAFailedLoadNamesTheFileThatWasTried) {
  KRO_STAND_IN_ONLY("Windows' reason does not name the file");
  const struct Case {
    const char* name;
    Place inApplication;
    Place inCurrent;
    bool inCurrentDirectory;  // the file tried is the current directory's, not the program's
  } cases[] = {
      {"a directory of that name stops the search", Place::Directory, Place::Library, false},
      {"a broken file in the current directory", Place::Nothing, Place::Garbage, true},
      {"the first file found is the one tried", Place::Garbage, Place::Library, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = freshName();
    place(c.inApplication, applicationDirectory(), name);
    place(c.inCurrent, m_current, name);
    YAV::DynLib library(name);
    const std::string reason = failureOfLoad(library);
    EXPECT_FALSE(library.isLoaded());
    // Rebuilds the full path that the search should have stopped at. For garbage beside the
    // program and a good copy in the current directory, that is the program's directory joined
    // with the name.
    const fs::path dir = c.inCurrentDirectory ? m_current : applicationDirectory();
    EXPECT_NE(reason.find((dir / name).string()), std::string::npos) << reason;
  }
}

TEST_F(BareLibraryName, StaysLoadedWhenTheCurrentDirectoryChanges) {
  const std::string name = freshName();
  place(Place::Library, m_current, name);
  YAV::DynLib library(name);
  ASSERT_EQ(failureOfLoad(library), "");
  // From here on the bare name no longer leads to the file, so the symbol lookup has to work on
  // the library already mapped and not search for it again.
  fs::current_path(fs::temp_directory_path());
  const auto probe = reinterpret_cast<int (*)()>(library.getSymbol("kroDynLibProbe"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 7);
  library.unload();
}

TEST(DynLib, EmptyNameIsRefusedRatherThanTakenForTheProgram) {
  YAV::DynLib library("");
  EXPECT_NE(failureOfLoad(library).find("no library name"), std::string::npos);
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(library.getSymbol("main"), nullptr);
}

TEST(DynLib, GetFunctionGivesOnlyExportsThatAreFunctions) {
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  ASSERT_EQ(failureOfLoad(library), "");
  const auto probe = reinterpret_cast<int (*)()>(library.getFunction("kroDynLibProbe"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 7);
  // This proves that the variable is exported; the null on the next line therefore comes from its
  // kind and not from an unknown name.
  EXPECT_NE(library.getSymbol("kroDynLibProbeValue"), nullptr);
  EXPECT_EQ(library.getFunction("kroDynLibProbeValue"), nullptr);
  EXPECT_EQ(library.getFunction("kroDynLibProbeMissing"), nullptr);
  library.unload();
  // The same name resolved before the unload; now it must give null, not the old address, which
  // points into unmapped memory.
  EXPECT_EQ(library.getFunction("kroDynLibProbe"), nullptr);
}

TEST(DynLibStandIn, GetFunctionRefusesAThreadLocalVariable) {
  KRO_STAND_IN_ONLY("MinGW exports a thread-local variable under its emulation's name only");
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  ASSERT_EQ(failureOfLoad(library), "");
  // The lookup finds an address for the variable, so the refusal that follows is not that of a
  // missing export.
  EXPECT_NE(library.getSymbol("kroDynLibProbeThreadValue"), nullptr);
  EXPECT_EQ(library.getFunction("kroDynLibProbeThreadValue"), nullptr);
  library.unload();
}

// Windows keeps no type with an export, and its code pages answer as code.
TEST(DynLibStandIn, GetFunctionRefusesAVariableThatLiesAmongTheCode) {
  KRO_STAND_IN_ONLY("GetProcAddress cannot tell a variable in a code section from a function");
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  ASSERT_EQ(failureOfLoad(library), "");
  const void* value = library.getSymbol("kroDynLibProbeCodeValue");
  ASSERT_NE(value, nullptr);
  // Reading 7 shows that the address is that of the variable itself.
  EXPECT_EQ(*static_cast<const int*>(value), 7);
  EXPECT_EQ(library.getFunction("kroDynLibProbeCodeValue"), nullptr);
  // The refusal has to follow the kind of the export; a check that turned away everything near the
  // variable would lose real functions too.
  EXPECT_NE(library.getFunction("kroDynLibProbe"), nullptr);
  library.unload();
}

// What the library-unload sweep of the framework asks of every object it
// still holds: is the code behind this address the library's?
TEST(DynLib, ContainsTheAddressesOfItsOwnModuleOnly) {
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  ASSERT_EQ(failureOfLoad(library), "");
  EXPECT_TRUE(library.contains(library.getSymbol("kroDynLibProbe")));
  // A module's code and its writable data are mapped in different parts, and both have to count as
  // its own.
  EXPECT_TRUE(library.contains(library.getSymbol("kroDynLibProbeValue")));
  const int local = 0;
  const auto heap = std::make_unique<int>(0);
  struct Case {
    const char* name;
    const void* address;
  };
  // Addresses that must be refused, one for each sort of memory an object could point to. The
  // program and the other library are represented by the address of a function.
  const Case others[] = {
      {"null", nullptr},
      {"the stack", &local},
      {"the heap", heap.get()},
      {"the program", reinterpret_cast<const void*>(&failureOfLoad)},
      {"another library", reinterpret_cast<const void*>(&KROPlatform::toUtf8)},
  };
  for (const Case& c : others) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(library.contains(c.address));
  }
  // Taken before the unload, since getSymbol gives nothing afterwards. The stale address must then
  // be refused, because the system may hand the same range to something else.
  const void* function = library.getSymbol("kroDynLibProbe");
  library.unload();
  EXPECT_FALSE(library.contains(function));
}

// What the sweep reads once before an unload and then asks of every object.
TEST(DynLib, UnloadRangesHoldItsOwnModuleAndNoOtherMemory) {
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  ASSERT_EQ(failureOfLoad(library), "");
  // Read while the library is loaded; there may be several ranges, since a module's parts need not
  // lie in one block.
  const std::vector<YAV::AddressRange> ranges = library.unloadRanges();
  const auto inRanges = [&ranges](const void* address) {
    // Compared as integers, because the order of pointers into unrelated objects is unspecified.
    // The end is exclusive: a range from 100 to 200 holds 199 but not 200.
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const YAV::AddressRange& range : ranges)
      if (at >= range.begin && at < range.end) return true;
    return false;
  };
  EXPECT_TRUE(inRanges(library.getSymbol("kroDynLibProbe")));
  EXPECT_TRUE(inRanges(library.getSymbol("kroDynLibProbeValue")));
  const int local = 0;
  const auto heap = std::make_unique<int>(0);
  for (const void* other :
       {static_cast<const void*>(&local), static_cast<const void*>(heap.get()),
        reinterpret_cast<const void*>(&failureOfLoad), reinterpret_cast<const void*>(&KROPlatform::toUtf8)})
    EXPECT_FALSE(inRanges(other));
  library.unload();
  EXPECT_TRUE(library.unloadRanges().empty());
}

// The log's listeners are host and plug-in code; unload() and getFunction()
// may not throw, so what a listener throws while they log ends on stderr.
TEST(DynLib, AThrowingLogListenerDoesNotLeaveTheOperationsThatMayNotThrow) {
  class Throwing : public TOVRAL_KRO_KERNEL::LogListener {
  public:
    void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) override {
      // Stored before the throw, so the list counts the calls that ended in an exception.
      lines.push_back(message);
      throw std::runtime_error("listener refused " + message);
    }
    std::vector<std::string> lines;
  };
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  ASSERT_EQ(failureOfLoad(library), "");
  Throwing listener;
  // Added after the load, so that the lines counted below come from getFunction and unload alone.
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(&listener);
  testing::internal::CaptureStderr();
  EXPECT_EQ(library.getFunction("kroDynLibProbeValue"), nullptr);
  library.unload();
  const std::string written = testing::internal::GetCapturedStderr();
  // Removed before the assertion below, which may leave the test early, and before another line
  // could make it throw again.
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(&listener);
  // The exception from the listener must not cut the unload short.
  EXPECT_FALSE(library.isLoaded());
  // One line for the refused variable, then one for the unload; the order lets the next check name
  // the second by its index.
  ASSERT_EQ(listener.lines.size(), 2u);
  EXPECT_EQ(listener.lines[1], "Unloading library " + std::string(KRO_DYNLIB_PROBE));
  EXPECT_NE(written.find("A log listener threw: listener refused Library "), std::string::npos) << written;
  EXPECT_NE(written.find("A log listener threw: listener refused Unloading library "), std::string::npos) << written;
}

// A copy that an interrupted transfer cut short: the system's loader maps
// the parts the headers declare without comparing them with the file's size.
TEST(DynLib, ATruncatedLibraryFailsToLoadRatherThanCrashing) {
  const fs::path dir = fs::temp_directory_path() / ("kro_truncated_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ifstream whole(KRO_DYNLIB_PROBE, std::ios::binary);
  // The extra parentheses make this a variable; without them the line would declare a function.
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  // Cut inside the program headers, before the code, inside the code, and
  // inside the read-only data that follows it.
  for (const std::size_t size : {std::size_t{300}, std::size_t{2048}, std::size_t{4200}, std::size_t{8200}}) {
    SCOPED_TRACE(size);
    // The probe must be longer than the largest cut, 8200 bytes; otherwise the copy would be
    // complete and its load would rightly succeed.
    ASSERT_LT(size, bytes.size());
    const fs::path path = dir / ("cut" + std::to_string(size) + ".rpk");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    YAV::DynLib library(path.string());
    EXPECT_NE(failureOfLoad(library).find("Could not load dynamic library " + path.string()), std::string::npos);
    EXPECT_FALSE(library.isLoaded());
  }
  // The counter-check: the same bytes written uncut under the same kind of name do load, so the
  // failures above come from the missing tail.
  const fs::path path = dir / "whole.rpk";
  std::ofstream(path, std::ios::binary) << bytes;
  YAV::DynLib library(path.string());
  EXPECT_EQ(failureOfLoad(library), "");
  std::error_code ignored;
  library.unload();
  fs::remove_all(dir, ignored);
}

// A caller that looked at the file hands its look to the load, which acts on
// it; a load without one reads the file itself, whatever was looked at on
// this thread before.
class DynLibLook : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(m_dir);
    std::ifstream whole(KRO_DYNLIB_PROBE, std::ios::binary);
    m_bytes.assign((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }
  // Writes the first size bytes of the probe and replaces an earlier file of that name. The size
  // may not exceed m_bytes.size(), as write would read past the buffer.
  std::string place(const std::string& name, std::size_t size) {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(m_bytes.data(), static_cast<std::streamsize>(size));
    return path.string();
  }

  fs::path m_dir = fs::temp_directory_path() / ("kro_look_" + std::to_string(::getpid()));
  std::string m_bytes;
};

TEST_F(DynLibLook, ALoadWithoutALookReadsTheFileAsItIsNow) {
  const std::string path = place("probe.rpk", 300);
  const KROPlatform::LibraryFile::Kind looked = KROPlatform::inspectLibraryFile(path).kind;
#ifndef _WIN32
  EXPECT_EQ(looked, KROPlatform::LibraryFile::Kind::Truncated);  // a PE image's headers fit in 300 bytes
#else
  static_cast<void>(looked);
#endif
  // Same path, new content: had the load reused the earlier look, it would still take the file for
  // one of 300 bytes.
  place("probe.rpk", m_bytes.size());  // made whole after the look
  YAV::DynLib library(path);
  EXPECT_EQ(failureOfLoad(library), "");
  EXPECT_TRUE(library.isLoaded());
  library.unload();
}

TEST_F(DynLibLook, ALoadGivenALookTakesItsAnswerForTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the system's loader checks the image itself on Windows: the look goes unused";
#else
  const std::string path = place("probe.rpk", m_bytes.size());
  KROPlatform::LibraryFile look = KROPlatform::inspectLibraryFile(path);
  ASSERT_EQ(look.kind, KROPlatform::LibraryFile::Kind::Library);
  // The look now contradicts the file, which is whole on disk. A load that fails with "file too
  // short" can have this only from the look.
  look.kind = KROPlatform::LibraryFile::Kind::Truncated;
  YAV::DynLib library(path);
  try {
    library.load(look);
    ADD_FAILURE() << "a library whose look says truncated was loaded";
  } catch (const YAV::Exception& e) {
    EXPECT_NE(e.getDescription().find("file too short"), std::string::npos) << e.getDescription();
  }
  EXPECT_FALSE(library.isLoaded());
  // The second attempt uses the same object, so a refused load must leave it ready to be loaded
  // again.
  look.kind = KROPlatform::LibraryFile::Kind::Library;
  library.load(look);
  EXPECT_TRUE(library.isLoaded());
  library.unload();
#endif
}

}  // namespace
