# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an include runs against the layers: core <- pattern <- print and score, with print
# and score apart; no Qt and no file layer anywhere in the engine; no Qt in the file layer outside
# its *_qt.cpp files. The build refuses most of these already (a library sees only the headers of
# the libraries it links); this also catches a path such as "../score/x.hpp" that it would let
# through. Run as: cmake -DSOURCE_DIR=<project> -P include_direction.cmake
cmake_minimum_required(VERSION 3.25)

set(layers core pattern print score)
set(allowed_core core)
set(allowed_pattern core pattern)
set(allowed_print core pattern print)
set(allowed_score core pattern score)

# Which layer holds each engine header, by file name.
foreach(layer IN LISTS layers)
    file(GLOB headers RELATIVE ${SOURCE_DIR}/engine/${layer} ${SOURCE_DIR}/engine/${layer}/*.hpp)
    foreach(header IN LISTS headers)
        set(layer_of_${header} ${layer})
    endforeach()
endforeach()
file(GLOB file_layer_headers RELATIVE ${SOURCE_DIR}/files ${SOURCE_DIR}/files/*.hpp)

set(faults "")
foreach(layer IN LISTS layers)
    file(GLOB sources ${SOURCE_DIR}/engine/${layer}/*.cpp ${SOURCE_DIR}/engine/${layer}/*.hpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
            get_filename_component(name ${included} NAME)
            if(included MATCHES "^Q" OR included MATCHES "/Q")
                list(APPEND faults "${source}: the engine includes Qt (${included})")
            elseif(DEFINED layer_of_${name})
                if(NOT layer_of_${name} IN_LIST allowed_${layer})
                    list(APPEND faults
                        "${source}: ${layer} includes ${included} from ${layer_of_${name}}")
                endif()
            elseif(name IN_LIST file_layer_headers)
                list(APPEND faults "${source}: the engine includes ${included} from files/")
            endif()
        endforeach()
    endforeach()
endforeach()

# The file layer's headers that bring Qt in; only *_qt.cpp files (and the window) may include them.
set(qt_headers "")
foreach(header IN LISTS file_layer_headers)
    file(STRINGS ${SOURCE_DIR}/files/${header} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
    if(qt_includes)
        list(APPEND qt_headers ${header})
    endif()
endforeach()
file(GLOB file_layer_sources ${SOURCE_DIR}/files/*.cpp)
foreach(source IN LISTS file_layer_sources)
    if(source MATCHES "_qt\\.cpp$")
        continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
        if(included MATCHES "^Q" OR included MATCHES "/Q" OR included IN_LIST qt_headers)
            list(APPEND faults "${source}: Qt outside a *_qt.cpp file (${included})")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Includes against the layers:\n${text}")
endif()
message(STATUS "Includes follow the layers in engine/ and files/")
