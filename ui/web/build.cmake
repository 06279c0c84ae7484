# The browser build, with Debian's Emscripten: the race rules, the music's command texts, alias
# rules and file reader, the flow, and the page that draws it (ui/web). The desktop music player
# stays out (music/CMakeLists.txt).

# The flow's guard catches the rules' errors: Emscripten leaves exceptions uncaught unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Programs other than the page are tests and build-time tools, run by Node.js: their wasm goes
# inside their .js, since this Emscripten's loader would fetch() a file path, which Node refuses.
add_link_options($<$<NOT:$<BOOL:$<TARGET_PROPERTY:VORK_WEB_PAGE>>>:-sSINGLE_FILE=1>)

add_subdirectory(race)
add_subdirectory(music)
add_subdirectory(ui)
if(BUILD_TESTING)
    add_subdirectory(tests/web)
endif()
