# Where the Korvel module lives. It is a module of its own, loaded when the Korvel window first
# opens, so the chart library and the OpenGL libraries beneath it are no part of the program's
# start-up. It is installed into a folder of the library directory and found there relative to
# the program; the build tree keeps the same layout, so the program finds it there alike. It
# sits two folders below the library directory: a shared object one folder below it would give
# the Debian package maintainer scripts that run ldconfig, which nothing here needs.
#   VELMORA_KORVEL_INSTALL_DIR   the module's folder, relative to the install prefix
#   VELMORA_KORVEL_FROM_PROGRAM  that folder relative to the program's own
set(VELMORA_KORVEL_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/velmora/modules)
cmake_path(ABSOLUTE_PATH VELMORA_KORVEL_INSTALL_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE velmora_korvel_full_dir)
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_BINDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE velmora_program_full_dir)
cmake_path(RELATIVE_PATH velmora_korvel_full_dir BASE_DIRECTORY ${velmora_program_full_dir}
    OUTPUT_VARIABLE VELMORA_KORVEL_FROM_PROGRAM)

# velmora_place_korvel_module(PROGRAM): the module is built with PROGRAM, though not linked,
# and put where PROGRAM looks for it.
function(velmora_place_korvel_module program)
    add_dependencies(${program} korvel_panel)
    get_target_property(dir ${program} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT dir)
        get_target_property(dir ${program} BINARY_DIR)
    endif()
    cmake_path(APPEND dir ${VELMORA_KORVEL_FROM_PROGRAM} OUTPUT_VARIABLE module_dir)
    cmake_path(NORMAL_PATH module_dir)
    set_target_properties(korvel_panel PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${module_dir})
endfunction()
