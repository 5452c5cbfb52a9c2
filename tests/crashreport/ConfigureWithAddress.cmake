# cmake -DSOURCE=<tree> -DBINARY=<scratch> -DGENERATOR=<gen> -P ConfigureWithAddress.cmake
# Configures the whole tree with an address that would add a Cc header to every crash mail: the
# configure must stop, and say why.
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DVELMO_BUILD_TESTS=OFF
            "-DVELMO_SUPPORT_EMAIL=a@b?cc=c"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
if(result EQUAL 0)
    message(FATAL_ERROR "the configure passed with VELMO_SUPPORT_EMAIL=a@b?cc=c")
endif()
string(FIND "${err}" "VELMO_SUPPORT_EMAIL \"a@b?cc=c\" is refused" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the configure failed for another reason:\n${err}")
endif()
