# cmake -DVELMO_CMAKE_DIR=<dir> -P SupportEmailCases.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/SettingCases.cmake)

string(ASCII 1 soh)
string(ASCII 9 tab)
string(ASCII 127 del)
# address | expected reason, "" for accepted (the first is the build's default: no address, and
# no "Send report")
set(cases
    "|"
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
velmo_check_cases(velmo_support_email_problem cases)
if(failures)
    message(FATAL_ERROR "support address check:${failures}")
endif()
