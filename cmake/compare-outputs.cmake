# Runs NATIVE and PROGRAM (under EMULATOR) with ARGS; their standard outputs must be equal, line
# ends aside (Windows writes CRLF). ARGS is one line of words.
separate_arguments(ARGS UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${NATIVE} ${ARGS} OUTPUT_VARIABLE native RESULT_VARIABLE native_result)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} OUTPUT_VARIABLE emulated
    RESULT_VARIABLE emulated_result)
if(NOT native_result EQUAL 0 OR NOT emulated_result EQUAL 0)
    message(FATAL_ERROR "exit status: Linux ${native_result}, Windows ${emulated_result}")
endif()
string(REPLACE "\r\n" "\n" emulated "${emulated}")
if(native STREQUAL "")
    message(FATAL_ERROR "the Linux program printed nothing")
endif()
if(NOT native STREQUAL emulated)
    message(FATAL_ERROR "outputs differ\nLinux:\n${native}\nWindows:\n${emulated}")
endif()
