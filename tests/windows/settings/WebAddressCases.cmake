# cmake -DVELMO_CMAKE_DIR=<dir> -P WebAddressCases.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../support/SettingCases.cmake)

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
velmo_check_cases(velmo_web_address_problem addresses)
velmo_check_cases(velmo_shown_name_problem names)
if(failures)
    message(FATAL_ERROR "web address check:${failures}")
endif()
