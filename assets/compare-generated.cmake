# Runs one asset generator into a fresh folder and compares its files with the committed ones.
# Expects GENERATOR, OUTPUT, COMMITTED and FILES (comma-separated names).
file(REMOVE_RECURSE "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()

string(REPLACE "," ";" names "${FILES}")
file(GLOB written RELATIVE "${OUTPUT}" "${OUTPUT}/*")
list(SORT written)
set(expected ${names})
list(SORT expected)
if(NOT written STREQUAL expected)
    message(FATAL_ERROR "generator wrote [${written}], expected [${expected}]")
endif()

set(stale "")
foreach(name IN LISTS names)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}/${name}" "${COMMITTED}/${name}"
        RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        list(APPEND stale "${name}")
    endif()
endforeach()
if(stale)
    message(FATAL_ERROR "committed files differ from the generator's: ${stale}; "
        "rebuild them with the update-assets target")
endif()
