// The promises the dispatcher fuzzer checks: require() aborts with the
// promise's text when one is broken, which libFuzzer reports as a finding.
#pragma once

#include <cstdio>
#include <string>

namespace KROFuzz {

/// The file that KRO_FUZZ_TRACE names, opened once for appending, or null
/// when the variable is unset or empty. Every operation and every promise
/// checked is written there, one line each: two builds that write the same
/// trace for an input run it the same way.
std::FILE* traceFile();

[[noreturn]] void broken(const char* promise, const std::string& detail);

void require(bool holds, const char* promise, const std::string& detail = std::string());

}  // namespace KROFuzz
