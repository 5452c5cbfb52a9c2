# Shared build rules for every target of ours.

option(VELMO_WERROR "Treat warnings in our own code as errors" OFF)
option(VELMO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(VELMO_APP_EXE "/usr/bin/velmo" CACHE STRING "Installed path of the app")
set(VELMO_LIBEXEC_DIR "/usr/libexec/velmo" CACHE STRING "Installed folder of the daemon and the setup tool")
set(VELMO_VERSION "1.0.0" CACHE STRING "Marketing version shown to users")
set(VELMO_BUILD "1" CACHE STRING "Build number")
set(VELMO_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of the update feed (empty: no update checks)")

include(${CMAKE_CURRENT_LIST_DIR}/Addresses.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Precompiled.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SettingChecks.cmake)

if(VELMO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

function(velmo_target_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(VELMO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# velmo_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder; the folder's parent is the include root.
function(velmo_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    velmo_target_options(${name})
    velmo_note_library(${name})
endfunction()

# velmo_test(<name> SOURCES ... LIBS ... [LABEL unit|integration|ui|desktop] [GUI] [QPA xcb]
#            [SANITIZE])
# Test programs run under Qt's offscreen platform unless QPA names another (a desktop test that
# reads its windows back from the X server); GUI ones get a QApplication, others a
# QCoreApplication. SANITIZE puts the `sanitize` label on the program: ./dev test runs it once
# more, whole, built with AddressSanitizer and UBSan, offscreen and without the desktop session
# (so desktop programs stay out).
function(velmo_test name)
    cmake_parse_arguments(ARG "GUI;SANITIZE" "LABEL;QPA" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_QPA)
        set(ARG_QPA offscreen)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY VELMO_TEST_TARGETS ${name})
    if(ARG_SANITIZE)
        # A label of the program's own: the tests' labels (gtest_discover_tests) take one value.
        set_property(TARGET ${name} APPEND PROPERTY LABELS sanitize)
    endif()
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmo_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmo_test_main)
    endif()
    velmo_target_options(${name})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL}
                   TIMEOUT 300
                   ENVIRONMENT "QT_QPA_PLATFORM=${ARG_QPA}")
endfunction()

# The test programs for ./dev, one line each in <build>/test-programs.txt: name, path in the
# build tree, the program's labels (comma-separated; "-" for none, since the shell's read folds
# two tabs into one) and its sources (absolute, space-separated), tab-separated. Written once
# every folder has been read.
function(_velmo_write_test_programs)
    get_property(programs GLOBAL PROPERTY VELMO_TEST_TARGETS)
    set(text "")
    foreach(name IN LISTS programs)
        get_target_property(sourceDir ${name} SOURCE_DIR)
        get_target_property(binaryDir ${name} BINARY_DIR)
        get_target_property(sources ${name} SOURCES)
        get_target_property(labels ${name} LABELS)
        if(NOT labels)
            set(labels "-")
        endif()
        set(paths)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE)
            list(APPEND paths ${source})
        endforeach()
        file(RELATIVE_PATH path ${CMAKE_BINARY_DIR} ${binaryDir}/${name})
        list(JOIN labels "," labels)
        list(JOIN paths " " paths)
        string(APPEND text "${name}\t${path}\t${labels}\t${paths}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/test-programs.txt "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmo_write_test_programs)
