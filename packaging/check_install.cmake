# Installs the build into a staging folder and checks that every file stands at its place.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(root ${STAGE}${PREFIX})
foreach(path
        games/vork-race
        share/games/vork-race/f1.mid
        share/applications/${APP_ID}.desktop
        share/metainfo/${APP_ID}.metainfo.xml
        share/icons/hicolor/64x64/apps/${APP_ID}.png
        share/man/man6/vork-race.6.gz
        share/doc/vork-race/copyright
        share/doc/vork-race/changelog.gz)
    if(NOT EXISTS ${root}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(READ ${root}/share/applications/${APP_ID}.desktop entry)
if(NOT entry MATCHES "\nExec=${PREFIX}/games/vork-race\n" OR NOT entry MATCHES "\nPath=${PREFIX}/share/games/vork-race\n")
    message(FATAL_ERROR "the desktop entry does not start the installed game beside its music:\n${entry}")
endif()
