# The support address goes into crash-report mail links as it stands (only the subject and the
# body are encoded), so an address that could end it early or add a header of its own is refused
# when the build is configured, not found out when a user sends a report.
#
#   velmo_support_email_problem(<address> <out>)   sets <out> to why the address is refused, or ""
#   velmo_check_support_email(<address>)           fails the configure on a refused address

function(velmo_support_email_problem address out)
    set(problem "")
    string(REGEX MATCHALL "@" ats "${address}")
    list(LENGTH ats atCount)
    set(hasControl FALSE)
    foreach(code RANGE 1 31)
        string(ASCII ${code} control)
        string(FIND "${address}" "${control}" at)
        if(NOT at EQUAL -1)
            set(hasControl TRUE)
        endif()
    endforeach()
    string(ASCII 127 del)
    string(FIND "${address}" "${del}" at)
    if(NOT at EQUAL -1)
        set(hasControl TRUE)
    endif()
    if(NOT atCount EQUAL 1)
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

function(velmo_check_support_email address)
    velmo_support_email_problem("${address}" problem)
    if(problem)
        message(FATAL_ERROR "VELMO_SUPPORT_EMAIL \"${address}\" is refused: ${problem}")
    endif()
endfunction()
