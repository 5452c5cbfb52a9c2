# The tables of cases for the build settings' checks (cmake/SettingChecks.cmake), run as
# cmake -DVELMO_CMAKE_DIR=<dir> -P <table>.cmake.
include(${VELMO_CMAKE_DIR}/SettingChecks.cmake)

# Checks each "value|reason" of the list named <cases> against <problem function>: an empty
# reason for a value accepted, else a part of why it is refused. Each case that goes otherwise
# is added to `failures`.
function(velmo_check_cases problemFunction _velmo_cases)
    foreach(case IN LISTS ${_velmo_cases})
        string(FIND "${case}" "|" bar REVERSE)
        string(SUBSTRING "${case}" 0 ${bar} value)
        math(EXPR from "${bar} + 1")
        string(SUBSTRING "${case}" ${from} -1 expected)
        cmake_language(CALL ${problemFunction} "${value}" problem)
        if(expected STREQUAL "")
            if(NOT problem STREQUAL "")
                string(APPEND failures "\n  \"${value}\" was refused: ${problem}")
            endif()
        else()
            string(FIND "${problem}" "${expected}" at)
            if(at EQUAL -1)
                string(APPEND failures "\n  \"${value}\": \"${problem}\" lacks \"${expected}\"")
            endif()
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
