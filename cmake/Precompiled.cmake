# Precompiled headers: most of a build's time goes to reading Qt's and GoogleTest's headers again
# in every file. Each family of targets (widgets or core only, test or not) reads them once, into
# a header that its members share; a target that does not reach Qt at all (the daemon and what
# it is made of) is left as it is.
option(VELMO_PCH "Precompile the common Qt and test headers" OFF)

set(_velmo_pch_core <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
    <QtCore/QTimer> <algorithm> <chrono> <functional> <map> <memory> <optional> <string>
    <vector>)
set(_velmo_pch_widgets ${_velmo_pch_core} <QtGui/QColor> <QtGui/QFont> <QtGui/QFontMetrics>
    <QtGui/QImage> <QtGui/QPainter> <QtGui/QPainterPath> <QtWidgets/QApplication>
    <QtWidgets/QWidget>)
set(_velmo_pch_test <gtest/gtest.h> <gmock/gmock.h>)

# One host per family: the header is built there and reused by the family's members.
function(_velmo_pch_host name headers)
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/Precompiled.cpp)
    target_link_libraries(${name} PRIVATE ${ARGN})
    velmo_target_options(${name})
    target_precompile_headers(${name} PRIVATE ${headers})
    target_compile_definitions(${name} PRIVATE _REENTRANT)
endfunction()

function(velmo_precompile_headers)
    if(NOT VELMO_PCH)
        return()
    endif()
    get_property(libraries GLOBAL PROPERTY VELMO_LIBRARIES)
    get_property(tests GLOBAL PROPERTY VELMO_TEST_TARGETS)
    set(made)
    foreach(target IN LISTS libraries tests)
        _velmo_reaches(${target} Qt6::Core core)
        if(NOT core)
            continue()
        endif()
        _velmo_reaches(${target} Qt6::Widgets widgets)
        set(family velmo_pch_core)
        set(headers ${_velmo_pch_core})
        set(libs Qt6::Core)
        if(widgets)
            set(family velmo_pch_widgets)
            set(headers ${_velmo_pch_widgets})
            set(libs Qt6::Widgets)
        endif()
        if(target IN_LIST tests)
            # With the standard headers precompiled, GCC 12 reports std::string's own inlined
            # copies in a few tests as out of bounds; the sanitizer pass checks bounds for real.
            target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
            string(APPEND family _test)
            list(APPEND headers ${_velmo_pch_test})
            list(APPEND libs GTest::gtest GTest::gmock)
        endif()
        if(NOT family IN_LIST made)
            _velmo_pch_host(${family} "${headers}" ${libs})
            list(APPEND made ${family})
        endif()
        target_precompile_headers(${target} REUSE_FROM ${family})
        # Some of the system's libraries ask for it and some do not; a header precompiled one
        # way is refused by a file compiled the other.
        target_compile_definitions(${target} PRIVATE _REENTRANT)
    endforeach()
endfunction()
