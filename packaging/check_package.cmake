# Builds the Debian package and checks its name, version, dependencies and layout, and that
cmake_minimum_required(VERSION 3.25)
# lintian finds nothing wrong with it.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
    OUTPUT_VARIABLE said ERROR_VARIABLE said COMMAND_ERROR_IS_FATAL ANY)
if(said MATCHES "CPack Warning")
    message(FATAL_ERROR "cpack warned:\n${said}")
endif()
file(GLOB packages ${OUT}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${OUT}, found: ${packages}")
endif()
foreach(field Package Version Depends)
    execute_process(COMMAND dpkg-deb --field ${packages} ${field}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${field} "${value}")
endforeach()
if(NOT Package STREQUAL "vork-race" OR NOT Version STREQUAL "1.00")
    message(FATAL_ERROR "package is ${Package} ${Version}")
endif()

# Computed from the program's libraries (Qt, the C library), beside what it loads at run time.
string(REGEX REPLACE " \\([^)]*\\)" "" groups "${Depends}") # the names, not the versions
string(REGEX REPLACE " *, *" ";" groups "${groups}")
foreach(needed libqt6widgets6 libc6 libfluidsynth3)
    if(NOT needed IN_LIST groups)
        message(FATAL_ERROR "Depends lacks ${needed}: ${Depends}")
    endif()
endforeach()
# apt takes a group's first alternative unless an earlier dependency has already satisfied the
# group: our SoundFont must come before FluidSynth, whose own alternatives start with TimGM6mb.
list(FIND groups libfluidsynth3 fluidsynth_at)
set(soundfont_at -1)
foreach(group IN LISTS groups)
    if(group MATCHES "^fluid-soundfont-gm( |$)")
        list(FIND groups "${group}" soundfont_at)
    endif()
endforeach()
if(soundfont_at EQUAL -1 OR soundfont_at GREATER fluidsynth_at)
    message(FATAL_ERROR "fluid-soundfont-gm is not a first alternative before libfluidsynth3: ${Depends}")
endif()
# The faces the program substitutes, as alternatives in the same order.
list(JOIN FACE_PACKAGES " | " faces)
if(NOT faces IN_LIST groups)
    message(FATAL_ERROR "Depends lacks \"${faces}\": ${Depends}")
endif()

# Under /usr, with the desktop entry starting the game beside its music there.
set(root ${OUT}/contents)
execute_process(COMMAND dpkg-deb --extract ${packages} ${root} COMMAND_ERROR_IS_FATAL ANY)
foreach(path games/vork-race share/games/vork-race/f1.mid share/applications/net.vork.VorkRace.desktop
        share/man/man6/vork-race.6.gz)
    if(NOT EXISTS ${root}/usr/${path})
        message(FATAL_ERROR "the package lacks /usr/${path}")
    endif()
endforeach()
file(READ ${root}/usr/share/applications/net.vork.VorkRace.desktop entry)
if(NOT entry MATCHES "\nExec=/usr/games/vork-race\n" OR NOT entry MATCHES "\nPath=/usr/share/games/vork-race\n")
    message(FATAL_ERROR "the package's desktop entry does not start the game beside its music:\n${entry}")
endif()

# No error or warning; an information tag only with its reason written down.
execute_process(COMMAND ${LINTIAN} --display-info --tag-display-limit 0 ${packages}
    OUTPUT_VARIABLE report ERROR_VARIABLE lintian_errors RESULT_VARIABLE lintian_status)
message(STATUS "lintian:\n${report}")
if(NOT lintian_status MATCHES "^[02]$") # 2: it found an error
    message(FATAL_ERROR "lintian failed (${lintian_status}): ${lintian_errors}")
endif()
file(STRINGS ${INFO_TAGS} explained ENCODING UTF-8 REGEX "^[a-z0-9]")
list(TRANSFORM explained REPLACE "\t.*" "")
string(REPLACE "\n" ";" lines "${report}")
foreach(line IN LISTS lines)
    if(line MATCHES "^([EWIPXO]): vork-race[^:]*: ([a-z0-9-]+)")
        if(NOT CMAKE_MATCH_1 STREQUAL "I" OR NOT CMAKE_MATCH_2 IN_LIST explained)
            message(FATAL_ERROR "lintian: ${line}")
        endif()
    elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "lintian said what this check cannot read: ${line}")
    endif()
endforeach()
