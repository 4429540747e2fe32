# velmora_library(NAME STATIC|SHARED|INTERFACE [TIER none|core|widgets] SOURCES file...
#                 [PUBLIC dep...] [PRIVATE dep...])
#
# Every library of the repository is made with this function, so that the compiler holds the
# layers: a target sees the headers of itself and of what it links, nothing else.
#   SOURCES  the library's own files, its headers among them, relative to the current folder.
#   PUBLIC   what its headers include: whoever links the library gets these too.
#   PRIVATE  what only its .cpp files include.
#   TIER     how much of Qt the library may reach, through everything it links:
#            none (no Qt), core (Qt Core and the modules on it, no GUI), widgets (the default).
#            velmora_check_include_roots() refuses a library that links past its tier.
# Its headers are linked into an include root of its own in the build tree, at their paths in
# the repository (build/include_roots/NAME/kits/formkit/controls.h), and that root, never the
# repository's, is the library's include directory. So `#include "kits/formkit/controls.h"` keeps
# working where the library is linked, and fails to compile where it is not.
function(velmora_library name kind)
    cmake_parse_arguments(ARG "" "TIER" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(NOT ARG_TIER)
        set(ARG_TIER widgets)
    endif()
    if(ARG_UNPARSED_ARGUMENTS OR NOT kind MATCHES "^(STATIC|SHARED|INTERFACE)$"
        OR NOT ARG_TIER MATCHES "^(none|core|widgets)$")
        message(FATAL_ERROR "velmora_library(${name}): NAME STATIC|SHARED|INTERFACE "
            "[TIER none|core|widgets] SOURCES ... [PUBLIC ...] [PRIVATE ...]")
    endif()
    add_library(${name} ${kind} ${ARG_SOURCES})
    set_property(TARGET ${name} PROPERTY VELMORA_TIER ${ARG_TIER})

    set(root ${CMAKE_BINARY_DIR}/include_roots/${name})
    # Made afresh at each configure, so a header that is gone is gone from the root too.
    file(REMOVE_RECURSE ${root})
    foreach(source IN LISTS ARG_SOURCES)
        if(source MATCHES "\\.h$")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                OUTPUT_VARIABLE header)
            cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${Velmora_SOURCE_DIR}
                OUTPUT_VARIABLE relative)
            cmake_path(GET relative PARENT_PATH folder)
            file(MAKE_DIRECTORY ${root}/${folder})
            file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
        endif()
    endforeach()

    if(kind STREQUAL "INTERFACE")
        if(ARG_PRIVATE)
            message(FATAL_ERROR "velmora_library(${name}): a header-only library has no PRIVATE")
        endif()
        target_include_directories(${name} INTERFACE ${root})
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    else()
        target_include_directories(${name} PUBLIC ${root})
        target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_LIBRARIES ${name})
endfunction()

# Fails the configure when a target of the repository's own folders takes the repository's
# root (or a folder of it outside tests/ and benchmarks/) as an include directory: such a
# target would see every header and undo the layers. Called once, after every folder is added.
function(velmora_check_include_roots)
    velmora_check_tiers()
    get_property(libraries GLOBAL PROPERTY VELMORA_LIBRARIES)
    velmora_targets_below(${Velmora_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(source_dir ${target} SOURCE_DIR)
        cmake_path(RELATIVE_PATH source_dir BASE_DIRECTORY ${Velmora_SOURCE_DIR}
            OUTPUT_VARIABLE folder)
        if(NOT folder MATCHES "^(tests|benchmarks)(/|$)" AND NOT target IN_LIST libraries
            AND NOT type STREQUAL "EXECUTABLE")
            message(FATAL_ERROR "${target} (${folder}): make it with velmora_library() "
                "(cmake/velmora_library.cmake), so that it gets an include root of its own")
        endif()
        foreach(property IN ITEMS INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(dirs ${target} ${property})
            foreach(dir IN LISTS dirs)
                if(dir STREQUAL "dirs-NOTFOUND")
                    continue()
                endif()
                # A generator expression is taken only where its folder can be read off it
                # now: $<BUILD_INTERFACE:folder> is that folder, checked as any other. Any
                # other ($<TARGET_PROPERTY:...> would hand over another target's include root
                # without linking it) cannot be proved safe here.
                if(dir MATCHES "^\\$<BUILD_INTERFACE:([^$<>]*)>$")
                    set(dir "${CMAKE_MATCH_1}")
                elseif(dir MATCHES "\\$<")
                    message(FATAL_ERROR "${target} (${folder}) has the include directory "
                        "${dir}: a generator expression whose folder cannot be checked; "
                        "link the library whose headers it needs instead")
                endif()
                cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${dir}" NORMALIZE built)
                cmake_path(IS_PREFIX Velmora_SOURCE_DIR "${dir}" NORMALIZE inside)
                cmake_path(RELATIVE_PATH dir BASE_DIRECTORY ${Velmora_SOURCE_DIR}
                    OUTPUT_VARIABLE dir_folder)
                if(inside AND NOT built AND NOT dir_folder MATCHES "^(tests|benchmarks)(/|$)")
                    message(FATAL_ERROR "${target} (${folder}) includes from ${dir}: a target "
                        "sees only its own include root and those of what it links")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# Fails the configure when a library links, directly or through what it links, more of Qt
# than its TIER allows. Called with velmora_check_include_roots().
function(velmora_check_tiers)
    get_property(libraries GLOBAL PROPERTY VELMORA_LIBRARIES)
    foreach(library IN LISTS libraries)
        get_target_property(tier ${library} VELMORA_TIER)
        if(tier STREQUAL "widgets")
            continue()
        endif()
        velmora_linked_closure(${library} closure)
        foreach(linked IN LISTS closure)
            if(tier STREQUAL "none" AND linked MATCHES "^Qt6?::")
                set(why "links ${linked}, but its tier is none (no Qt)")
            elseif(linked MATCHES "^Qt6?::(Gui|Widgets|Charts|OpenGL|OpenGLWidgets)$")
                set(why "links ${linked}, but its tier is core (no GUI)")
            else()
                continue()
            endif()
            message(FATAL_ERROR "${library} ${why}: move what needs it to a library of the "
                "widgets tier, or lift the library's tier (cmake/velmora_library.cmake)")
        endforeach()
    endforeach()
endfunction()

# The names of everything TARGET links, through the repository's own libraries.
function(velmora_linked_closure target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(imported ${current} IMPORTED)
        if(imported AND NOT current STREQUAL target)
            # Qt's own modules say what they pull in (Widgets pulls in Gui).
            get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(type ${current} TYPE)
            get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(own ${current} LINK_LIBRARIES)
                list(APPEND links ${own})
            endif()
        endif()
        foreach(link IN LISTS links)
            if(link MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
                set(link ${CMAKE_MATCH_1})
            endif()
            if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "\\$<")
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(velmora_targets_below dir out)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        velmora_targets_below(${subdir} below)
        list(APPEND here ${below})
    endforeach()
    set(${out} ${here} PARENT_SCOPE)
endfunction()
