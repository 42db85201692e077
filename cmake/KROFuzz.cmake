# With KRO_FUZZ (Clang only), every module is built for libFuzzer: coverage
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer, every
# finding fatal. Only the fuzz targets of fuzz/ link libFuzzer's driver.
#
# kro_add_fuzzer(<name> SOURCES <src...> [LIBRARIES <lib...>] [RUNS <n>]
#                [MAX_LEN <bytes>] [TIMEOUT <seconds>] [RSS_LIMIT_MB <mb>]
#                [MALLOC_LIMIT_MB <mb>])
# Builds bin/kro_fuzz_<name>, whose seed corpus is fuzz/corpus/<name>/, and
# registers the test fuzz.<name>, which runs it <n> times (default 100000)
# from a fresh copy of the corpus. An input that runs longer than TIMEOUT
# (default 10 s), a process above RSS_LIMIT_MB (default 1024) or a single
# allocation above MALLOC_LIMIT_MB (default 256) is a finding, like a crash,
# a sanitizer report or a leak. scripts/fuzz runs a target for a time.
# The option KRO_FUZZ is declared in the top-level CMakeLists.txt.

if(KRO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KRO_FUZZ needs Clang (libFuzzer); use the preset \"fuzz\"")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set(KRO_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_DIR}/KROFuzzRun.cmake)

function(kro_add_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS;MAX_LEN;TIMEOUT;RSS_LIMIT_MB;MALLOC_LIMIT_MB" "SOURCES;LIBRARIES" ${ARGN})
  foreach(setting RUNS=100000 MAX_LEN=16384 TIMEOUT=10 RSS_LIMIT_MB=1024 MALLOC_LIMIT_MB=256)
    string(REPLACE "=" ";" setting ${setting})
    list(GET setting 0 key)
    list(GET setting 1 value)
    if(NOT DEFINED ARG_${key})
      set(ARG_${key} ${value})
    endif()
  endforeach()

  set(target kro_fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} kro_warnings)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)

  # What the runner needs to know of the target, for ctest and scripts/fuzz.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets/${name}.cmake CONTENT
"set(KRO_FUZZ_NAME ${name})
set(KRO_FUZZ_PROGRAM \"$<TARGET_FILE:${target}>\")
set(KRO_FUZZ_CORPUS \"${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}\")
set(KRO_FUZZ_WORK \"${CMAKE_BINARY_DIR}/fuzz/work/${name}\")
set(KRO_FUZZ_FLAGS -max_len=${ARG_MAX_LEN} -timeout=${ARG_TIMEOUT} -rss_limit_mb=${ARG_RSS_LIMIT_MB} -malloc_limit_mb=${ARG_MALLOC_LIMIT_MB})
")
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -DKRO_FUZZ_TARGET=${CMAKE_BINARY_DIR}/fuzz/targets/${name}.cmake
                   -DKRO_FUZZ_RUNS=${ARG_RUNS} -P ${KRO_FUZZ_RUNNER})
endfunction()
