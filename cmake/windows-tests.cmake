# Tests of the Windows build that have no home of their own there: the command-line tools under
# Wine give what the Linux build gives.

# race-sim for fixed seeds, with both steerings; compared with a Linux build of it where one is
# given, else it must at least run.
set(VORK_NATIVE_RACE_SIM "" CACHE FILEPATH "race-sim of a Linux build, to compare the Windows one with")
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
vork_add_emulated_generated_check(assets.pictures-match-generator make-pictures
    "image1.bmp,image2.bmp,image3.bmp,image4.bmp,vork-race.ico,vork-race.png")
vork_add_emulated_generated_check(assets.score-matches-generator make-score "f1.mid")
