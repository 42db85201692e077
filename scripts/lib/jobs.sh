# Sourced by the scripts that build: kro_jobs prints how many parallel jobs a
# build or a test run gets: KRO_JOBS when it is set, otherwise one per
# processor but at most 8.
kro_jobs() {
  local jobs=${KRO_JOBS:-}
  if [ -z "$jobs" ]; then
    jobs=$(nproc)
    [ "$jobs" -gt 8 ] && jobs=8
  fi
  echo "$jobs"
}
