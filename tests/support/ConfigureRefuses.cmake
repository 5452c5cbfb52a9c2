# cmake -DSOURCE=<tree> -DBINARY=<scratch> -DGENERATOR=<gen> -DSETTING=<variable> -DVALUE=<value>
#       -P ConfigureRefuses.cmake
# Configures the whole tree with a value the setting's check refuses: the configure must stop,
# and say why.
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DVELMO_BUILD_TESTS=OFF
            "-D${SETTING}=${VALUE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
if(result EQUAL 0)
    message(FATAL_ERROR "the configure passed with ${SETTING}=${VALUE}")
endif()
string(FIND "${err}" "${SETTING} \"${VALUE}\" is refused" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the configure failed for another reason:\n${err}")
endif()
