# Runs TEST inside a machine that has an ALSA sequencer (RUNNER), with WORK as its writable folder.
if(NOT EXISTS "${RUNNER}")
  message(FATAL_ERROR "The ALSA tests need a machine with an ALSA sequencer: the runner ${RUNNER} "
                      "(shared/tools/alsa-vm beside the repository) is missing.")
endif()
execute_process(COMMAND "${RUNNER}" --work "${WORK}" -- env QT_QPA_PLATFORM=offscreen "${TEST}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST} failed inside the ALSA machine (exit status ${status}).")
endif()
