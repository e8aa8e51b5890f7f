# Runs one fuzz target as a test: first every input of its corpus folder (the seeds and each crash
# input found so far, kept as regression cases), then fresh inputs for SECONDS seconds. New inputs
# and any crash input go to the work folder in the build tree; a crash fails the test, and its
# input belongs in the corpus folder once the fault is mended.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/artifacts)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=131072
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/new ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}); the input that broke it is in ${WORK}/artifacts")
endif()
