#include "Results.h"

#include <cstdio>

namespace KROValidate {
namespace {

std::string millis(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", ms);
  return text;
}

std::string seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
  return text;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string testLabel(const TestResult& test) {
  return test.repetition > 1 ? test.name + " #" + std::to_string(test.repetition) : test.name;
}

struct Counts {
  int passed = 0, failed = 0, crashed = 0, timedOut = 0, skipped = 0;
  int total() const { return passed + failed + crashed + timedOut + skipped; }
};

Counts counts(const std::vector<TestResult>& tests) {
  Counts c;
  for (const TestResult& test : tests) switch (test.outcome) {
      case Outcome::Passed: ++c.passed; break;
      case Outcome::Failed: ++c.failed; break;
      case Outcome::Crashed: ++c.crashed; break;
      case Outcome::TimedOut: ++c.timedOut; break;
      case Outcome::Skipped: ++c.skipped; break;
    }
  return c;
}

}  // namespace

const char* outcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::Passed: return "passed";
    case Outcome::Failed: return "failed";
    case Outcome::Crashed: return "crashed";
    case Outcome::TimedOut: return "timed out";
    case Outcome::Skipped: return "skipped";
  }
  return "?";
}

bool outcomeOfWord(const std::string& word, Outcome& outcome) {
  for (Outcome each : {Outcome::Passed, Outcome::Failed, Outcome::Crashed, Outcome::TimedOut, Outcome::Skipped})
    if (word == outcomeWord(each)) {
      outcome = each;
      return true;
    }
  return false;
}

int exitStatus(const RunResult& run) {
  int ran = 0;
  for (const PluginResult& plugin : run.plugins)
    for (const TestResult& test : plugin.tests) {
      if (test.outcome == Outcome::Skipped) continue;
      if (test.outcome != Outcome::Passed) return 1;
      ++ran;
    }
  return ran > 0 ? 0 : 2;
}

std::string resultLine(const PluginResult& plugin, const TestResult& test) {
  std::string line = plugin.file + ": " + testLabel(test) + ": " + outcomeWord(test.outcome) + " (" +
                     millis(test.milliseconds) + " ms)";
  if (!test.message.empty()) line += ": " + firstLine(test.message);
  return line;
}

std::string summaryLine(const RunResult& run) {
  Counts all;
  for (const PluginResult& plugin : run.plugins) {
    const Counts c = counts(plugin.tests);
    all.passed += c.passed;
    all.failed += c.failed;
    all.crashed += c.crashed;
    all.timedOut += c.timedOut;
    all.skipped += c.skipped;
  }
  return std::to_string(all.passed) + " passed, " + std::to_string(all.failed) + " failed, " +
         std::to_string(all.crashed) + " crashed, " + std::to_string(all.timedOut) + " timed out, " +
         std::to_string(all.skipped) + " skipped (seed " + std::to_string(run.seed) + ", strictness " +
         std::to_string(run.strictness) + ")";
}

std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", byte);
          out += code;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02x", byte);
          out += code;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string jsonReport(const RunResult& run) {
  std::string out = "{\n  \"tool\": \"kro-validate\",\n  \"seed\": " + std::to_string(run.seed) +
                    ",\n  \"strictness\": " + std::to_string(run.strictness) +
                    ",\n  \"exit\": " + std::to_string(exitStatus(run)) + ",\n  \"plugins\": [";
  for (std::size_t p = 0; p < run.plugins.size(); ++p) {
    const PluginResult& plugin = run.plugins[p];
    out += std::string(p == 0 ? "" : ",") + "\n    {\n      \"file\": \"" + jsonEscaped(plugin.file) +
           "\",\n      \"tests\": [";
    for (std::size_t t = 0; t < plugin.tests.size(); ++t) {
      const TestResult& test = plugin.tests[t];
      out += std::string(t == 0 ? "" : ",") + "\n        {\"name\": \"" + jsonEscaped(test.name) +
             "\", \"result\": \"" + outcomeWord(test.outcome) + "\", \"message\": \"" + jsonEscaped(test.message) +
             "\", \"seed\": " + std::to_string(test.seed) + ", \"repetition\": " + std::to_string(test.repetition) +
             ", \"milliseconds\": " + millis(test.milliseconds) + "}";
    }
    out += std::string(plugin.tests.empty() ? "" : "\n      ") + "]\n    }";
  }
  out += std::string(run.plugins.empty() ? "" : "\n  ") + "]\n}\n";
  return out;
}

std::string junitReport(const RunResult& run) {
  Counts all;
  double allMs = 0;
  for (const PluginResult& plugin : run.plugins) {
    const Counts c = counts(plugin.tests);
    all.failed += c.failed;
    all.crashed += c.crashed + c.timedOut;
    all.skipped += c.skipped;
    all.passed += c.total();
    for (const TestResult& test : plugin.tests) allMs += test.milliseconds;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"kro-validate\" tests=\"" +
                    std::to_string(all.passed) + "\" failures=\"" + std::to_string(all.failed) + "\" errors=\"" +
                    std::to_string(all.crashed) + "\" skipped=\"" + std::to_string(all.skipped) + "\" time=\"" +
                    seconds(allMs) + "\">\n";
  for (const PluginResult& plugin : run.plugins) {
    const Counts c = counts(plugin.tests);
    double ms = 0;
    for (const TestResult& test : plugin.tests) ms += test.milliseconds;
    out += "  <testsuite name=\"" + xmlEscaped(plugin.file) + "\" tests=\"" + std::to_string(c.total()) +
           "\" failures=\"" + std::to_string(c.failed) + "\" errors=\"" + std::to_string(c.crashed + c.timedOut) +
           "\" skipped=\"" + std::to_string(c.skipped) + "\" time=\"" + seconds(ms) + "\">\n";
    out += "    <properties>\n      <property name=\"seed\" value=\"" + std::to_string(run.seed) +
           "\"/>\n      <property name=\"strictness\" value=\"" + std::to_string(run.strictness) +
           "\"/>\n    </properties>\n";
    for (const TestResult& test : plugin.tests) {
      out += "    <testcase name=\"" + xmlEscaped(testLabel(test)) + "\" classname=\"" + xmlEscaped(plugin.file) +
             "\" time=\"" + seconds(test.milliseconds) + "\"";
      const std::string message = xmlEscaped(firstLine(test.message));
      const std::string body = xmlEscaped(test.message) + " (seed " + std::to_string(test.seed) + ")";
      switch (test.outcome) {
        case Outcome::Passed: out += "/>\n"; continue;
        case Outcome::Failed:
          out += ">\n      <failure message=\"" + message + "\" type=\"failed\">" + body + "</failure>\n";
          break;
        case Outcome::Crashed:
        case Outcome::TimedOut:
          out += ">\n      <error message=\"" + message + "\" type=\"" + outcomeWord(test.outcome) + "\">" + body +
                 "</error>\n";
          break;
        case Outcome::Skipped: out += ">\n      <skipped message=\"" + message + "\"/>\n"; break;
      }
      out += "    </testcase>\n";
    }
    out += "  </testsuite>\n";
  }
  out += "</testsuites>\n";
  return out;
}

}  // namespace KROValidate
