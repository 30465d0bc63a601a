# Runs one fuzzer in slices of SLICE seconds, up to MAX seconds in all, and stops after a slice
# that reached no new code (libFuzzer's edge coverage, "cov:", the same at the slice's end as at
# its start): a fuzzer that keeps finding new paths gets the time, one that has stopped finding
# them gives it back. Each slice starts from the corpus the earlier ones (and earlier runs) left
# in WORK. A crash, leak or sanitizer report fails the test.
#   cmake -DFUZZER=exe -DWORK=dir -DSEEDS=dir -DSLICE=5 -DMAX=30 -P RunFuzzer.cmake
file(MAKE_DIRECTORY ${WORK})
set(elapsed 0)
while(elapsed LESS MAX)
  execute_process(COMMAND ${FUZZER} -max_total_time=${SLICE} -rss_limit_mb=2048 -timeout=10
                          -print_final_stats=1 ${WORK} ${SEEDS}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  math(EXPR elapsed "${elapsed} + ${SLICE}")
  if(NOT status EQUAL 0)
    message("${out}")
    message(FATAL_ERROR "${FUZZER} failed (${status}) in the slice ending at ${elapsed} s")
  endif()
  set(start "")
  set(end "")
  if(out MATCHES "INITED cov: ([0-9]+)")
    set(start ${CMAKE_MATCH_1})
  endif()
  if(out MATCHES "DONE +cov: ([0-9]+)")
    set(end ${CMAKE_MATCH_1})
  endif()
  message(STATUS "slice to ${elapsed} s: coverage ${start} -> ${end}")
  if(start STREQUAL "" OR end STREQUAL "" OR NOT end GREATER start)
    break()
  endif()
endwhile()
