# Sourced by the scripts that build: kro_jobs prints how many parallel jobs a
# build or a test run gets, one per processor but at most 8.
kro_jobs() {
  local jobs
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  echo "$jobs"
}
