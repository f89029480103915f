# pontuaro_add_test(NAME <name> LABEL <unit|db|gui|e2e|galera> SOURCES <files...>
#                   [LIBS <libs...>] [TIMEOUT <seconds>] [ALSO_ON_GALERA])
#
# Builds one GoogleTest executable and registers it with CTest under its label. A database test
# with ALSO_ON_GALERA is registered a second time, as <name>_galera under the galera label, to
# run against node 1 of the tests' Galera cluster. Tests labelled
# gui or e2e get a QApplication main, run without a screen and run one at a time, because they
# share the browser runtime's state and the machine's two cores.
find_package(GTest REQUIRED)

function(pontuaro_add_test)
    cmake_parse_arguments(T "ALSO_ON_GALERA" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_NAME OR NOT T_LABEL OR NOT T_SOURCES)
        message(FATAL_ERROR "pontuaro_add_test needs NAME, LABEL and SOURCES")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()

    add_executable(${T_NAME} ${T_SOURCES})
    pontuaro_strict_warnings(${T_NAME})
    target_compile_options(${T_NAME} PRIVATE
                           -include ${PROJECT_SOURCE_DIR}/tests/support/qtprinters.h)
    if(T_LABEL STREQUAL "gui" OR T_LABEL STREQUAL "e2e")
        target_link_libraries(${T_NAME} PRIVATE pontuaro_testsupport_gui)
    else()
        target_link_libraries(${T_NAME} PRIVATE pontuaro_testsupport)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)

    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(environment "LC_ALL=C.UTF-8;PONTUARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(T_LABEL STREQUAL "gui" OR T_LABEL STREQUAL "e2e")
        # Chromium refuses its sandbox when run as root, as CI does.
        list(APPEND environment "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_DISABLE_SANDBOX=1")
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
                                              ENVIRONMENT "${environment}")
    if(T_ALSO_ON_GALERA)
        add_test(NAME ${T_NAME}_galera
                 COMMAND ${PROJECT_SOURCE_DIR}/tests/scripts/on_galera.sh $<TARGET_FILE:${T_NAME}>)
        set_tests_properties(${T_NAME}_galera PROPERTIES LABELS galera TIMEOUT ${T_TIMEOUT}
                                                         ENVIRONMENT "${environment}")
    endif()
    if(PONTUARO_SANITIZE AND (T_LABEL STREQUAL "gui" OR T_LABEL STREQUAL "e2e"))
        # Chromium inside Qt WebEngine deletes some of its own objects through a base type of
        # another size; that one check is left to the tests that run without a browser.
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION
                             "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
    endif()
endfunction()
