# cmake -DKRO_FUZZ_TARGET=<build>/fuzz/targets/<name>.cmake
#       (-DKRO_FUZZ_RUNS=<n> | -DKRO_FUZZ_SECONDS=<s>) -P KROFuzzRun.cmake
# Runs one fuzz target of kro_add_fuzzer() over its seed corpus: for <n>
# runs, from a fresh working corpus and a fixed seed, so that a test run is
# repeatable; or for <s> seconds, adding what it discovers to the working
# corpus that earlier timed runs left. Crashing inputs go to
# <build>/fuzz/artifacts/<name>/. Fails on any finding.
include(${KRO_FUZZ_TARGET})

get_filename_component(build ${KRO_FUZZ_WORK} DIRECTORY)
get_filename_component(build ${build} DIRECTORY)
set(artifacts ${build}/artifacts/${KRO_FUZZ_NAME})
file(MAKE_DIRECTORY ${artifacts})

if(DEFINED KRO_FUZZ_RUNS)
  set(work ${KRO_FUZZ_WORK}-runs)
  file(REMOVE_RECURSE ${work})
  set(budget -runs=${KRO_FUZZ_RUNS} -seed=1)
elseif(DEFINED KRO_FUZZ_SECONDS)
  set(work ${KRO_FUZZ_WORK})
  set(budget -max_total_time=${KRO_FUZZ_SECONDS})
else()
  message(FATAL_ERROR "give KRO_FUZZ_RUNS or KRO_FUZZ_SECONDS")
endif()
file(MAKE_DIRECTORY ${work})

# New inputs go to the first directory, so the seed corpus stays as committed.
execute_process(COMMAND ${KRO_FUZZ_PROGRAM} ${KRO_FUZZ_FLAGS} ${budget} -print_final_stats=1
                        -artifact_prefix=${artifacts}/ ${work} ${KRO_FUZZ_CORPUS}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz target ${KRO_FUZZ_NAME} failed (${result}); inputs that fail are in ${artifacts}/")
endif()
