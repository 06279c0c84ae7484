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
        share/man/man6/vork-race.6.gz
        share/doc/vork-race/copyright
        share/doc/vork-race/changelog.gz)
    if(NOT EXISTS ${root}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
# The icon at the sizes desktops look for, each PNG as large as its folder says.
file(GLOB icon_folders RELATIVE ${root}/share/icons/hicolor ${root}/share/icons/hicolor/*)
foreach(size 16 32 48 64 128 256)
    if(NOT ${size}x${size} IN_LIST icon_folders)
        message(FATAL_ERROR "no ${size}x${size} icon installed: ${icon_folders}")
    endif()
endforeach()
foreach(folder IN LISTS icon_folders)
    set(icon ${root}/share/icons/hicolor/${folder}/apps/${APP_ID}.png)
    if(NOT EXISTS ${icon})
        message(FATAL_ERROR "hicolor/${folder} holds no apps/${APP_ID}.png")
    endif()
    file(READ ${icon} header OFFSET 16 LIMIT 8 HEX) # the IHDR chunk's width and height
    string(SUBSTRING ${header} 0 8 width)
    string(SUBSTRING ${header} 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT folder STREQUAL "${width}x${height}")
        message(FATAL_ERROR "hicolor/${folder}/apps/${APP_ID}.png is ${width}x${height}")
    endif()
endforeach()
file(READ ${root}/share/applications/${APP_ID}.desktop entry)
if(NOT entry MATCHES "\nExec=${PREFIX}/games/vork-race\n" OR NOT entry MATCHES "\nPath=${PREFIX}/share/games/vork-race\n")
    message(FATAL_ERROR "the desktop entry does not start the installed game beside its music:\n${entry}")
endif()
