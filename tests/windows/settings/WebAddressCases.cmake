# cmake -DVELMO_CMAKE_DIR=<dir> -P WebAddressCases.cmake
include(${VELMO_CMAKE_DIR}/WebAddress.cmake)

string(ASCII 9 tab)
string(ASCII 10 lf)
string(ASCII 127 del)
# address | expected reason, "" for accepted (the first three are the build's defaults)
set(addresses
    "https://velmo.invalid/feedback|"
    "https://velmo.invalid/|"
    "https://velmo.invalid|"
    "https://ideas.example.org:8443/board?tab=new#top|"
    "https://example.org/a%20b/~me/(x)|"
    "http://velmo.invalid/ideas|starting with https://"
    "HTTPS://velmo.invalid/|starting with https://"
    "velmo.invalid/feedback|starting with https://"
    "/feedback|starting with https://"
    "javascript:alert(1)|starting with https://"
    "https://|a host name"
    "https:///feedback|a host name"
    "https://user@velmo.invalid/|a host name"
    "https://velmo invalid/|a host name"
    "https://-velmo.invalid/|a host name"
    "https://velmo.invalid/a b|only the characters"
    "https://velmo.invalid/\"onclick|only the characters"
    "https://velmo.invalid/a\\b|only the characters"
    "https://velmo.invalid/${tab}|only the characters"
    "https://velmo.invalid/é|only the characters")
# name | expected reason
set(names
    "velmo.invalid|"
    "Studio Velmo & Co.|"
    "|not be empty"
    "a${lf}b|no control"
    "a${del}|no control"
    "say \"hi\"|no quotes"
    "back\\slash|no quotes")

set(failures "")
function(check_case case fn)
    string(FIND "${case}" "|" bar REVERSE)
    string(SUBSTRING "${case}" 0 ${bar} value)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${case}" ${from} -1 expected)
    cmake_language(CALL ${fn} "${value}" problem)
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
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
foreach(case IN LISTS addresses)
    check_case("${case}" velmo_web_address_problem)
endforeach()
foreach(case IN LISTS names)
    check_case("${case}" velmo_shown_name_problem)
endforeach()
if(failures)
    message(FATAL_ERROR "web address check:${failures}")
endif()
