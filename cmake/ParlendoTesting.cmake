# parlendo_add_test(<name> SOURCES ... [LIBS ...] LABELS unit|x11|atspi|pulse|wayland|e2e|targets ... [WIDGETS]
#                   [SERVICE_SET <set>])
#
# WIDGETS: the tests run inside a QApplication instead of a QGuiApplication, for tests that open
# widgets (message boxes, menus).
# SERVICE_SET: the services come from the fixtures parlendo_add_service_fixture(<service> SET <set>)
# made, in a folder of their own, instead of the shared ones.
# SERVICES: services no label names (a compositor such as sway, for tests labelled wayland).
#
# One GoogleTest executable whose cases become CTest tests carrying the given labels. A label that
# names a service (x11, atspi, pulse) makes the tests require the CTest fixture that starts it;
# the test main reads the service's address from the environment file that fixture writes. Tests
# of one service share its single display or server, so they hold its lock and run one at a time.
find_package(GTest REQUIRED)
include(GoogleTest)

set(PARLENDO_TEST_SERVICES_DIR "${CMAKE_BINARY_DIR}/test-services")
set(PARLENDO_SERVICE_LABELS x11 atspi pulse)
set(PARLENDO_TEST_LABELS unit ${PARLENDO_SERVICE_LABELS} wayland e2e targets)

function(parlendo_add_test name)
    cmake_parse_arguments(ARG "WIDGETS" "SERVICE_SET" "SOURCES;LIBS;LABELS;SERVICES" ${ARGN})
    if(NOT ARG_LABELS)
        message(FATAL_ERROR "parlendo_add_test(${name}): every test needs LABELS")
    endif()
    foreach(label IN LISTS ARG_LABELS)
        if(NOT label IN_LIST PARLENDO_TEST_LABELS)
            message(FATAL_ERROR "parlendo_add_test(${name}): unknown label '${label}' (${PARLENDO_TEST_LABELS})")
        endif()
    endforeach()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_WIDGETS)
        set(test_main parlendo_test_main_widgets)
    else()
        set(test_main parlendo_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${test_main} parlendo_test_support ${ARG_LIBS})

    set(services "")
    set(fixtures "")
    set(services_dir "${PARLENDO_TEST_SERVICES_DIR}")
    set(fixture_prefix "")
    if(ARG_SERVICE_SET)
        set(services_dir "${PARLENDO_TEST_SERVICES_DIR}-${ARG_SERVICE_SET}")
        set(fixture_prefix "${ARG_SERVICE_SET}_")
    endif()
    foreach(label IN LISTS ARG_LABELS)
        if(label IN_LIST PARLENDO_SERVICE_LABELS)
            list(APPEND services ${label})
        endif()
    endforeach()
    list(APPEND services ${ARG_SERVICES})
    list(TRANSFORM services PREPEND ${fixture_prefix}service_ OUTPUT_VARIABLE fixtures)
    list(JOIN services "," services_csv)

    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 30
        PROPERTIES TIMEOUT 120)

    # gtest_discover_tests splits list values apart on their way to the discovered tests (LABELS
    # x11;atspi would set a property named "atspi"), so the list-valued properties are set by a
    # file CTest reads after the discovered list, quoted whole.
    set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${properties_file}" "\
if(${name}_TESTS)
    set_tests_properties(\${${name}_TESTS} PROPERTIES
        LABELS \"${ARG_LABELS}\"
        FIXTURES_REQUIRED \"${fixtures}\"
        RESOURCE_LOCK \"${fixtures}\"
        ENVIRONMENT \"PARLENDO_TEST_SERVICES=${services_csv};PARLENDO_TEST_SERVICES_DIR=${services_dir}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# Start and stop one service (x11, atspi, pulse, sway) around the tests that need it; with SET, a set
# of services of its own (its folder, its fixtures, services.sh OPTIONS) for the tests that name it.
# LABELS: the labels of the start and stop steps (the service's name without them).
function(parlendo_add_service_fixture service)
    cmake_parse_arguments(ARG "" "SET" "OPTIONS;LABELS" ${ARGN})
    set(script "${CMAKE_SOURCE_DIR}/tests/support/services.sh")
    set(dir "${PARLENDO_TEST_SERVICES_DIR}")
    set(name service.${service})
    set(fixture service_${service})
    set(labels ${service})
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    if(ARG_SET)
        set(dir "${PARLENDO_TEST_SERVICES_DIR}-${ARG_SET}")
        set(name ${ARG_SET}.service.${service})
        set(fixture ${ARG_SET}_service_${service})
    endif()
    add_test(NAME ${name}.start COMMAND ${script} start ${service} ${dir} ${ARG_OPTIONS})
    add_test(NAME ${name}.stop COMMAND ${script} stop ${service} ${dir})
    set_tests_properties(${name}.start PROPERTIES FIXTURES_SETUP ${fixture} LABELS "${labels}")
    set_tests_properties(${name}.stop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS "${labels}")
endfunction()

# parlendo_add_screenshot_checks(<target> <area>): the target's screenshots are compared with the
# reference images in references/ beside its sources (tests/support/referenceimage.h; run with
# PARLENDO_UPDATE_REFERENCES=1 to write them), each shot and any diff go to build/screenshots/<area>/,
# any QML warning printed during a test fails it, and the caret does not blink.
function(parlendo_add_screenshot_checks target area)
    target_compile_definitions(${target} PRIVATE
        PARLENDO_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/references"
        PARLENDO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/${area}")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/screenshots/screenshotenvironment.cpp)
endfunction()
