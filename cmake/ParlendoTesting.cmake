# parlendo_add_test(<name> SOURCES ... [LIBS ...] LABELS unit|x11|atspi|pulse|e2e ...)
#
# One GoogleTest executable whose cases become CTest tests carrying the given labels. A label that
# names a service (x11, atspi, pulse) makes the tests require the CTest fixture that starts it;
# the test main reads the service's address from the environment file that fixture writes.
find_package(GTest REQUIRED)
include(GoogleTest)

set(PARLENDO_TEST_SERVICES_DIR "${CMAKE_BINARY_DIR}/test-services")
set(PARLENDO_SERVICE_LABELS x11 atspi pulse)

function(parlendo_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_LABELS)
        message(FATAL_ERROR "parlendo_add_test(${name}): every test needs LABELS")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE parlendo_test_support ${ARG_LIBS})

    set(services "")
    set(fixtures "")
    foreach(label IN LISTS ARG_LABELS)
        if(label IN_LIST PARLENDO_SERVICE_LABELS)
            list(APPEND services ${label})
            list(APPEND fixtures service_${label})
        endif()
    endforeach()
    list(JOIN services "," services_csv)

    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 30
        PROPERTIES
            LABELS "${ARG_LABELS}"
            FIXTURES_REQUIRED "${fixtures}"
            TIMEOUT 120
            ENVIRONMENT "PARLENDO_TEST_SERVICES=${services_csv};PARLENDO_TEST_SERVICES_DIR=${PARLENDO_TEST_SERVICES_DIR}")
endfunction()

# Start and stop one service (x11, atspi, pulse) around the tests that need it.
function(parlendo_add_service_fixture service)
    set(script "${CMAKE_SOURCE_DIR}/tests/support/services.sh")
    add_test(NAME service.${service}.start COMMAND ${script} start ${service} ${PARLENDO_TEST_SERVICES_DIR})
    add_test(NAME service.${service}.stop COMMAND ${script} stop ${service} ${PARLENDO_TEST_SERVICES_DIR})
    set_tests_properties(service.${service}.start PROPERTIES FIXTURES_SETUP service_${service} LABELS ${service})
    set_tests_properties(service.${service}.stop PROPERTIES FIXTURES_CLEANUP service_${service} LABELS ${service})
endfunction()
