# Build settings that reach users as they stand are checked when the build is configured, not
# found out when a user clicks or sends a report. Each may be empty: a build without the address
# offers nothing that would use it.
#   - the support address goes into crash-report mail links (only the subject and the body are
#     encoded), so an address that could end the link early or add a header of its own is refused;
#   - the feedback board and the maker's web site go to the user's browser: anything but a plain
#     https address is refused;
#   - the maker's site name is compiled in as a string: a name that could not stand in one is
#     refused; and it names the maker's site, so one is given with the other or neither is.
#
#   velmo_support_email_problem(<address> <out>)   set <out> to why the value is refused, or ""
#   velmo_web_address_problem(<url> <out>)
#   velmo_shown_name_problem(<text> <out>)
#   velmo_site_and_name_problem(<url> <name> <out>)
#   velmo_check_setting(<variable> <problem function>)   fails the configure on a refused value
#   velmo_check_site_and_name(<url variable> <name variable>)   the same for the pair

function(velmo_support_email_problem address out)
    set(problem "")
    string(REGEX MATCHALL "@" ats "${address}")
    list(LENGTH ats atCount)
    _velmo_has_control_character("${address}" hasControl)
    if(address STREQUAL "")
    elseif(NOT atCount EQUAL 1)
        set(problem "it must hold exactly one \"@\"")
    elseif(address MATCHES "[?&#%/]")
        set(problem "it must hold none of ? & # % /")
    elseif(address MATCHES " ")
        set(problem "it must hold no spaces")
    elseif(hasControl)
        set(problem "it must hold no control characters")
    elseif(address MATCHES "^@" OR address MATCHES "@$")
        set(problem "it needs a name before and a domain after \"@\"")
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(velmo_web_address_problem url out)
    set(problem "")
    if(url STREQUAL "")
    elseif(NOT url MATCHES "^https://")
        set(problem "it must be an absolute address starting with https://")
    elseif(NOT url MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?([/?#].*)?$")
        set(problem "it needs a host name right after https:// (no user name, no spaces)")
    elseif(NOT url MATCHES "^[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
        set(problem "it must hold only the characters a web address allows")
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(velmo_shown_name_problem text out)
    set(problem "")
    _velmo_has_control_character("${text}" hasControl)
    if(hasControl)
        set(problem "it must hold no control characters")
    elseif(text MATCHES "[\"\\\\]")
        set(problem "it must hold no quotes or backslashes")
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(velmo_site_and_name_problem url name out)
    set(problem "")
    if(url STREQUAL "" AND NOT name STREQUAL "")
        set(problem "a site name needs the site's address")
    elseif(NOT url STREQUAL "" AND name STREQUAL "")
        set(problem "the site needs a name to be shown by")
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(velmo_check_site_and_name urlVariable nameVariable)
    velmo_site_and_name_problem("${${urlVariable}}" "${${nameVariable}}" problem)
    if(problem)
        message(FATAL_ERROR "${urlVariable} \"${${urlVariable}}\" and ${nameVariable} "
                            "\"${${nameVariable}}\" are refused: ${problem}")
    endif()
endfunction()

function(velmo_check_setting variable problemFunction)
    cmake_language(CALL ${problemFunction} "${${variable}}" problem)
    if(problem)
        message(FATAL_ERROR "${variable} \"${${variable}}\" is refused: ${problem}")
    endif()
endfunction()

# TRUE in <out> when <text> holds a character below 32 or DEL.
function(_velmo_has_control_character text out)
    set(found FALSE)
    foreach(code RANGE 1 31)
        string(ASCII ${code} control)
        string(FIND "${text}" "${control}" at)
        if(NOT at EQUAL -1)
            set(found TRUE)
        endif()
    endforeach()
    string(ASCII 127 del)
    string(FIND "${text}" "${del}" at)
    if(NOT at EQUAL -1)
        set(found TRUE)
    endif()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
