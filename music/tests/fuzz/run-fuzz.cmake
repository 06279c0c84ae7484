# Runs the cleaner's fuzzer for a fixed number of inputs from a fresh copy of its seeds.
# -DFUZZER=... -DSEEDS=<folder> -DWORK=<scratch folder> -DRUNS=<count>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/crashes)
execute_process(
    COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=4096 -timeout=10 -print_final_stats=1
            -artifact_prefix=${WORK}/crashes/ ${WORK}/corpus ${SEEDS}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a fault (status ${status}); the input is in ${WORK}/crashes")
endif()
