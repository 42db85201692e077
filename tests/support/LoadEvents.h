#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "ExpectedTexts.h"

namespace KROTest {

/// A run of expected Journal events, some of them patterns.
using EventMatchers = std::vector<::testing::Matcher<std::string>>;

/// What a failed load leaves in the journal: the engine's attempt, the
/// loader's reason in the log, then the message box.
inline EventMatchers failedLoad(const std::string& path) {
  return {"load " + path, ::testing::StartsWith("log Could not load dynamic library " + path),
          "box " + Gbk::kNotice + "|" + Gbk::kLoad + path + Gbk::kFailed};
}

/// Appends `more` to `to`.
inline void append(EventMatchers& to, const EventMatchers& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace KROTest
