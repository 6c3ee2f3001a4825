# The check that links say what each target uses (scripts/check-links), run as a unit test.
#
# At the end of configuring, every target of this project is written to parlendo-targets.txt in the
# build folder: one "<target> <property> <value>" line (tab-separated) per list item of its type,
# folder, sources and links. The script reads that file and the sources' includes.
set(PARLENDO_LINK_CHECK_PROPERTIES
    TYPE SOURCE_DIR SOURCES INTERFACE_SOURCES HEADER_SET LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)

function(_parlendo_collect_targets dir out_var)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _parlendo_collect_targets("${subdir}" sub_targets)
        list(APPEND targets ${sub_targets})
    endforeach()
    set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

function(_parlendo_write_link_check_targets file)
    _parlendo_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    set(lines "source-root\t${PROJECT_SOURCE_DIR}\n")
    foreach(target IN LISTS targets)
        foreach(property IN LISTS PARLENDO_LINK_CHECK_PROPERTIES)
            get_property(values TARGET ${target} PROPERTY ${property})
            foreach(value IN LISTS values)
                string(APPEND lines "${target}\t${property}\t${value}\n")
            endforeach()
        endforeach()
    endforeach()
    file(WRITE "${file}" "${lines}")
endfunction()

# Deferred to the end of the top folder, after every target and its links are declared.
set(PARLENDO_LINK_CHECK_TARGETS "${CMAKE_BINARY_DIR}/parlendo-targets.txt")
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}"
    CALL _parlendo_write_link_check_targets "${PARLENDO_LINK_CHECK_TARGETS}")

find_program(PARLENDO_PYTHON3 python3 HINTS /usr/bin REQUIRED)
add_test(NAME link_check COMMAND "${PARLENDO_PYTHON3}" "${PROJECT_SOURCE_DIR}/scripts/check-links"
    --targets "${PARLENDO_LINK_CHECK_TARGETS}")
set_tests_properties(link_check PROPERTIES LABELS unit)
