# The settings window links to the feedback board and to the maker's web site: both addresses go
# to the user's browser as they stand, and the site's name is compiled in as a string. Anything
# but a plain https address, or a name that could not stand in a string, is refused when the
# build is configured, not found out when a user clicks.
#
#   velmo_web_address_problem(<url> <out>)   sets <out> to why the address is refused, or ""
#   velmo_check_web_address(<name> <url>)    fails the configure on a refused address
#   velmo_shown_name_problem(<text> <out>)   sets <out> to why the name is refused, or ""
#   velmo_check_shown_name(<name> <text>)    fails the configure on a refused name

function(velmo_web_address_problem url out)
    set(problem "")
    if(NOT url MATCHES "^https://")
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
    set(hasControl FALSE)
    foreach(code RANGE 1 31)
        string(ASCII ${code} control)
        string(FIND "${text}" "${control}" at)
        if(NOT at EQUAL -1)
            set(hasControl TRUE)
        endif()
    endforeach()
    string(ASCII 127 del)
    string(FIND "${text}" "${del}" at)
    if(NOT at EQUAL -1)
        set(hasControl TRUE)
    endif()
    if(text STREQUAL "")
        set(problem "it must not be empty")
    elseif(hasControl)
        set(problem "it must hold no control characters")
    elseif(text MATCHES "[\"\\\\]")
        set(problem "it must hold no quotes or backslashes")
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(velmo_check_web_address name url)
    velmo_web_address_problem("${url}" problem)
    if(problem)
        message(FATAL_ERROR "${name} \"${url}\" is refused: ${problem}")
    endif()
endfunction()

function(velmo_check_shown_name name text)
    velmo_shown_name_problem("${text}" problem)
    if(problem)
        message(FATAL_ERROR "${name} \"${text}\" is refused: ${problem}")
    endif()
endfunction()
