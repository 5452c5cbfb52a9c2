# cmake -DSOURCE=<tree> -P AddressDefaults.cmake
# A build whose builder gives no address offers nothing that would use one: every address
# defaults to empty, and the package's own build gives none either.
set(addresses VELMO_UPDATE_FEED_URL VELMO_SUPPORT_EMAIL VELMO_FEEDBACK_URL VELMO_MAKER_URL
    VELMO_MAKER_SITE_NAME)
include(${SOURCE}/cmake/Addresses.cmake)

set(failures "")
foreach(name IN LISTS addresses)
    if(NOT DEFINED ${name})
        string(APPEND failures "\n  ${name} has no default")
    elseif(NOT "${${name}}" STREQUAL "")
        string(APPEND failures "\n  ${name} defaults to \"${${name}}\"")
    endif()
    # The package's configure takes its settings from its rules alone.
    file(STRINGS ${SOURCE}/debian/rules lines REGEX "${name}")
    if(lines)
        string(APPEND failures "\n  debian/rules sets ${name}: ${lines}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "made-up addresses:${failures}")
endif()
