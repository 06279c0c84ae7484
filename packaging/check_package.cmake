# Builds the Debian package and checks its name, version and computed dependencies.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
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
# Computed from the program's libraries, beside the SoundFont that the music needs.
foreach(needed libqt6widgets6 libfluidsynth3 libc6 fluid-soundfont-gm)
    if(NOT Depends MATCHES "${needed}")
        message(FATAL_ERROR "Depends lacks ${needed}: ${Depends}")
    endif()
endforeach()
