# Runs each program in TESTS ("|"-separated) inside a machine that has an ALSA sequencer
# (RUNNER), with WORK as its writable folder; fails when any of them fails.
if(NOT EXISTS "${RUNNER}")
  message(FATAL_ERROR "The ALSA tests need a machine with an ALSA sequencer: the runner ${RUNNER} "
                      "(shared/tools/alsa-vm beside the repository) is missing.")
endif()
string(REPLACE "|" ";" tests "${TESTS}")
execute_process(
  COMMAND "${RUNNER}" --work "${WORK}" -- env QT_QPA_PLATFORM=offscreen
          sh -c "status=0; for test in \"$@\"; do \"$test\" || status=1; done; exit $status" sh ${tests}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The ALSA tests failed inside the machine (exit status ${status}).")
endif()
