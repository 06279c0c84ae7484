# Tests of the Windows build that have no home of their own there: the command-line tools under
# Wine give what the Linux build gives.

# race-sim for fixed seeds, with both steerings; compared with a Linux build of it where one is
# given, else it must at least run.
set(VORK_NATIVE_RACE_SIM "" CACHE FILEPATH "race-sim of a Linux build, to compare the Windows one with")
set(VORK_DESIGN_JSON "" CACHE FILEPATH "the windows' design as JSON, from a Linux build's design-dump")
set(race_sim_args --seed 12345 --races 40 --steer random)
string(JOIN " " race_sim_line ${race_sim_args})
if(VORK_NATIVE_RACE_SIM)
    add_test(NAME race-sim.matches-linux
        COMMAND ${CMAKE_COMMAND} -DNATIVE=${VORK_NATIVE_RACE_SIM}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DPROGRAM=$<TARGET_FILE:race-sim>
            "-DARGS=${race_sim_line}" -P ${CMAKE_CURRENT_LIST_DIR}/compare-outputs.cmake)
else()
    add_test(NAME race-sim.runs COMMAND race-sim ${race_sim_args})
endif()

# The generators write the committed pictures and music byte for byte. The comparison script
# runs the generator itself, so each one gets a small launcher that starts it under Wine.
function(vork_add_emulated_generated_check name generator files)
    set(launcher ${CMAKE_CURRENT_BINARY_DIR}/launchers/${generator})
    file(GENERATE OUTPUT ${launcher}
        CONTENT "#!/bin/sh\nexec \"${CMAKE_CROSSCOMPILING_EMULATOR}\" \"$<TARGET_FILE:${generator}>\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DGENERATOR=${launcher}
            -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/generated/${generator}
            -DCOMMITTED=${PROJECT_SOURCE_DIR}/assets -DFILES=${files}
            -P ${PROJECT_SOURCE_DIR}/assets/compare-generated.cmake)
endfunction()
string(JOIN "," picture_files image1.bmp image2.bmp image3.bmp image4.bmp vork-race.ico vork-race.png
    vork-race-sizes.ico vork-race-16.png vork-race-32.png vork-race-48.png vork-race-128.png
    vork-race-192.png vork-race-256.png vork-race-512.png)
vork_add_emulated_generated_check(assets.pictures-match-generator make-pictures "${picture_files}")
vork_add_emulated_generated_check(assets.score-matches-generator make-score "f1.mid")

# The program itself under Wine on a private X server and window manager, and its .zip package
# unpacked and run: one test a scenario. Each runs the Wine server of a scenarios' prefix or of
# the plain one (tools/windows-test.sh makes them), so those of one prefix take turns and the
# scenarios are shared out between the prefixes in turn; each takes one processor, since it
# mostly waits on what its screen shows, and the other tests run beside it. The front end's own
# tests make windows: a scenario runs them on its desktop, in a scenarios' prefix and in the plain
# one, which no other scenario uses.
set(VORK_E2E_WINE_PREFIXES ${CMAKE_BINARY_DIR}/e2e-wineprefix-1 ${CMAKE_BINARY_DIR}/e2e-wineprefix-2
    CACHE STRING "the Wine prefixes of the end-to-end scenarios, each used by one scenario at a time")
set(VORK_PLAIN_WINE_PREFIX ${CMAKE_BINARY_DIR}/plain-wineprefix
    CACHE PATH "a Wine prefix with no face standing in for the design's")
find_program(VORK_E2E_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VORK_E2E_PYTHON)
    find_program(VORK_E2E_PYTHON python3 REQUIRED)
endif()
set(e2e_dir ${PROJECT_SOURCE_DIR}/tests/e2e)
list(LENGTH VORK_E2E_WINE_PREFIXES prefixes)
set(turn 0)
# One test for each scenario that a script lists, each on the next scenarios' prefix in turn; the
# arguments after the script's name are its own.
function(vork_add_wine_scenarios script)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${e2e_dir}/${script})
    execute_process(COMMAND ${VORK_E2E_PYTHON} -B ${e2e_dir}/${script} --list
        OUTPUT_VARIABLE scenarios COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" scenarios "${scenarios}")
    foreach(scenario IN LISTS scenarios)
        if(NOT scenario)
            continue()
        endif()
        list(GET VORK_E2E_WINE_PREFIXES ${turn} prefix)
        math(EXPR turn "(${turn} + 1) % ${prefixes}")
        add_test(NAME e2e.windows.${scenario}
            COMMAND ${VORK_E2E_PYTHON} -B ${e2e_dir}/${script} --prefix ${prefix} ${ARGN}
                --music ${PROJECT_SOURCE_DIR}/assets/f1.mid
                --cpack-config ${CMAKE_BINARY_DIR}/CPackConfig.cmake --cpack ${CMAKE_CPACK_COMMAND}
                --artifacts ${CMAKE_CURRENT_BINARY_DIR}/e2e-failed ${scenario})
        set_tests_properties(e2e.windows.${scenario} PROPERTIES LABELS e2e TIMEOUT 300
            RESOURCE_LOCK ${prefix} SKIP_RETURN_CODE 77)
    endforeach()
    set(turn ${turn} PARENT_SCOPE)
endfunction()
vork_add_wine_scenarios(windows_run.py
    --exe $<TARGET_FILE:vork-race> --probed-exe $<TARGET_FILE:vork-race-probed>
    --win32-tests $<TARGET_FILE:win32-tests> --take-focus $<TARGET_FILE:take-focus>
    --plain-prefix ${VORK_PLAIN_WINE_PREFIX} --pictures ${PROJECT_SOURCE_DIR}/assets
    --design ${VORK_DESIGN_JSON} --objdump ${CMAKE_OBJDUMP})
# The installer's and uninstaller's scenarios where things go wrong, in the same prefixes and so
# taking turns with the scenarios above.
vork_add_wine_scenarios(installer_run.py)
