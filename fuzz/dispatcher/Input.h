// The input of the dispatcher fuzzer: the limits that bound one run, the
// values that input bytes pick from, and the reader of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KROPluginBase7.h"

namespace KROFuzz {

// ---- limits: every input runs in bounded time and memory

inline constexpr int kWindows = 4;
inline constexpr int kPlugins = 3;
inline constexpr int kFactories = 4;
inline constexpr int kMaxOps = 160;  // top-level operations of one input
inline constexpr int kMaxDepth = 4;  // plug-in programs running inside one another
inline constexpr std::size_t kMaxProgram = 12;
inline constexpr std::size_t kMaxComponents = 16;
inline constexpr std::size_t kMaxControllers = 16;
inline constexpr unsigned kMaxItems = 40;  // items of one plugin's tree

inline constexpr LRESULT kOwnAnswer = 0x700;  // + slot: what a window's own procedure answers
inline constexpr LRESULT kStrangerAnswer = 0x7FF;

inline const char* const kClassNames[] = {"A", "B", "C", "D", ""};
inline const char* const kGuids[] = {"G0", "G1", "G2", "G3", "GX"};
inline const std::string kLoginHandle = "\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6";
inline const std::string kHandles[] = {"P0", "P1", "P2", kLoginHandle, ""};
inline const char* const kItemNames[] = {"Measure", "Clear", "Export", "More", "Deep", "X", "", "NONE"};
inline const unsigned long kStateIds[] = {
    KRO::FRAME_STATE_SYSTEM, KRO::FRAME_STATE_EDIT, KRO::FRAME_STATE_INTERACT, 999, 0, 0xFFFFFFFFul};
inline const long kUIAnswers[] = {0, 0, 0, 1, 2, -1, 0x7FFF};
inline const long kPluginAnswers[] = {1, 1, 1, 0, 2, -1};
inline const unsigned kMessages[] = {
    WM_SIZE,          WM_ACTIVATE,    WM_SETFOCUS,  WM_KILLFOCUS,     WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,
    WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,   WM_MBUTTONDBLCLK,
    WM_MOUSEWHEEL,    WM_KEYDOWN,     WM_KEYUP,     WM_COMMAND,       WM_DESTROY,     0x0400};
inline constexpr unsigned kWindowPosChanged = 0x0047;  // the stand-in's own; never sent by hand
inline constexpr unsigned kNoHandler = 0xFFFFFFFFu;    // no handler was called

template <typename T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N]) {
  return N;
}

// The messages with a handler of their own in each class's table.
bool uiHandles(unsigned message);
bool inputHandles(unsigned message);
bool pluginHandles(unsigned message);

// ---- the input

/// Reads the input front to back; past its end every byte reads as 0, so
/// that any input, however short, is a whole run.
class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_pos >= m_size; }
  std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
  std::uint32_t word();
  std::vector<std::uint8_t> bytes(std::size_t n);

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// What a plug-in object does when one of its calls comes: run `program` (at
// most `budget` times in all) and, where its caller allows it, throw. The
// meaning of each bit of `sites` and `throws` is the object kind's.
struct Reaction {
  std::uint8_t sites = 0;
  std::uint8_t throws = 0;
  std::uint8_t throwKind = 0;
  unsigned message = 0;  // 0: any message
  int budget = 0;
  std::vector<std::uint8_t> program;
};

Reaction readReaction(Reader& in);

// Sites of UI components, input controllers, plugins and the rest.
inline constexpr std::uint8_t kAtMessage = 1;
inline constexpr std::uint8_t kAtDestroy = 2;
inline constexpr std::uint8_t kAtActive = 4;
inline constexpr std::uint8_t kAtDisActive = 8;
inline constexpr std::uint8_t kAtSetParam = 16;
inline constexpr std::uint8_t kAtBegin = 2;
inline constexpr std::uint8_t kAtEnd = 4;
inline constexpr std::uint8_t kAtExecute = 8;
inline constexpr std::uint8_t kAtRegister = 16;
inline constexpr std::uint8_t kAtCreate = 1;
inline constexpr std::uint8_t kAtNotify = 1;

}  // namespace KROFuzz
