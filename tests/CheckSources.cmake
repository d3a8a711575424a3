# Fails when a source file in the tree belongs to no target: the targets list their sources by hand,
# and a file left out is silently not built (a test left out silently never runs).
#   cmake -DLISTED=FILE -DROOT=DIR -DDIRS=src,encoder,... -P CheckSources.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${LISTED} listed)
string(REPLACE "," ";" DIRS "${DIRS}")
set(missing "")
foreach(dir ${DIRS})
    file(GLOB_RECURSE found ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.c)
    foreach(file ${found})
        if(NOT file IN_LIST listed)
            list(APPEND missing ${file})
        endif()
    endforeach()
endforeach()
if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "in no target's source list:\n  ${text}")
endif()
