# cmake -DVELMO_CMAKE_DIR=<dir> -P WebAddressCases.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../support/SettingCases.cmake)

string(ASCII 9 tab)
string(ASCII 10 lf)
string(ASCII 127 del)
# address | expected reason, "" for accepted (the first is the build's default: no address, and
# nothing that would open one)
set(addresses
    "|"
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
    "|"
    "velmo.invalid|"
    "Studio Velmo & Co.|"
    "a${lf}b|no control"
    "a${del}|no control"
    "say \"hi\"|no quotes"
    "back\\slash|no quotes")

# the maker's site | its name | expected reason: the two come together or not at all
set(sites
    "||"
    "https://velmo.invalid/|velmo.invalid|"
    "https://velmo.invalid/||needs a name"
    "|velmo.invalid|needs the site's address")

set(failures "")
velmo_check_cases(velmo_web_address_problem addresses)
velmo_check_cases(velmo_shown_name_problem names)
foreach(case IN LISTS sites)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" matched "${case}")
    set(url "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(expected "${CMAKE_MATCH_3}")
    velmo_site_and_name_problem("${url}" "${name}" problem)
    string(FIND "${problem}" "${expected}" at)
    if(expected STREQUAL "" AND NOT problem STREQUAL "")
        string(APPEND failures "\n  \"${url}\" named \"${name}\" was refused: ${problem}")
    elseif(at EQUAL -1)
        string(APPEND failures "\n  \"${url}\" named \"${name}\": \"${problem}\" lacks \"${expected}\"")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "web address check:${failures}")
endif()
