# Writes the site's service worker from its template: the files it keeps with the SHA-256 of
# each, and its cache's name from the version and a hash of them all, so that any change to the
# site is a new cache.
#   cmake -DSITE=folder -DVERSION=1.00 -DFILES=a,b/c,... -DTEMPLATE=sw.js.in -DOUTPUT=sw.js -P worker.cmake
string(REPLACE "," ";" files "${FILES}")
list(SORT files)
set(sums "")
set(CACHE_FILES "")
foreach(file IN LISTS files)
    file(SHA256 ${SITE}/${file} sum)
    string(APPEND sums "${file} ${sum}\n")
    string(APPEND CACHE_FILES "\n    ['${file}', '${sum}'],")
    if(file STREQUAL "index.html") # the folder's own address is its page
        string(APPEND CACHE_FILES "\n    ['./', '${sum}'],")
    endif()
endforeach()
string(SHA256 hash "${sums}")
string(SUBSTRING ${hash} 0 16 hash)
set(CACHE_NAME "vork-race-${VERSION}-${hash}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
