# cmake -DVELMO_CMAKE_DIR=<dir> -P SupportEmailCases.cmake
include(${VELMO_CMAKE_DIR}/SupportEmail.cmake)

string(ASCII 1 soh)
string(ASCII 9 tab)
string(ASCII 127 del)
# address | expected reason, "" for accepted
set(cases
    "support@velmo.invalid|"
    "first.last+tag@example.org|"
    "a@b?cc=c|none of"
    "a@b&cc=c|none of"
    "a@b#x|none of"
    "a%40b@c|none of"
    "a/b@c|none of"
    "a b@c|no spaces"
    "a${tab}b@c|no control"
    "a${soh}b@c|no control"
    "a@b${del}|no control"
    "ab|exactly one"
    "a@b@c|exactly one"
    "@b|a name before"
    "a@|a name before")
set(failures "")
foreach(case IN LISTS cases)
    string(FIND "${case}" "|" bar REVERSE)
    string(SUBSTRING "${case}" 0 ${bar} address)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${case}" ${from} -1 expected)
    velmo_support_email_problem("${address}" problem)
    if(expected STREQUAL "")
        if(NOT problem STREQUAL "")
            string(APPEND failures "\n  \"${address}\" was refused: ${problem}")
        endif()
    else()
        string(FIND "${problem}" "${expected}" at)
        if(at EQUAL -1)
            string(APPEND failures "\n  \"${address}\": \"${problem}\" lacks \"${expected}\"")
        endif()
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "support address check:${failures}")
endif()
