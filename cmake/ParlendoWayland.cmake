# parlendo_wayland_protocols(<target> <protocol.xml>...)
#
# Runs wayland-scanner on each protocol file: the client header and the interface code land in
# <target>'s build folder, the code is compiled into <target> and the header folder is a PUBLIC
# include directory, so "<name>-client-protocol.h" reaches every target that links <target>.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WaylandClient REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
find_program(PARLENDO_WAYLAND_SCANNER wayland-scanner REQUIRED)

function(parlendo_wayland_protocols target)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
    file(MAKE_DIRECTORY "${out}")
    foreach(xml IN LISTS ARGN)
        get_filename_component(protocol "${xml}" NAME_WLE)
        set(header "${out}/${protocol}-client-protocol.h")
        set(code "${out}/${protocol}-protocol.c")
        add_custom_command(OUTPUT "${header}"
            COMMAND "${PARLENDO_WAYLAND_SCANNER}" client-header "${xml}" "${header}"
            DEPENDS "${xml}" VERBATIM)
        add_custom_command(OUTPUT "${code}"
            COMMAND "${PARLENDO_WAYLAND_SCANNER}" private-code "${xml}" "${code}"
            DEPENDS "${xml}" VERBATIM)
        target_sources(${target} PRIVATE "${header}" "${code}")
    endforeach()
    target_include_directories(${target} PUBLIC "${out}")
endfunction()
