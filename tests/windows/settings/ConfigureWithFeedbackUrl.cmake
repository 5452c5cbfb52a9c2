# cmake -DSOURCE=<tree> -DBINARY=<scratch> -DGENERATOR=<gen> -P ConfigureWithFeedbackUrl.cmake
# Configures the whole tree with a feedback board on plain http: the configure must stop, and
# say why.
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DVELMO_BUILD_TESTS=OFF
            "-DVELMO_FEEDBACK_URL=http://velmo.invalid/ideas"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
if(result EQUAL 0)
    message(FATAL_ERROR "the configure passed with VELMO_FEEDBACK_URL=http://velmo.invalid/ideas")
endif()
string(FIND "${err}" "VELMO_FEEDBACK_URL \"http://velmo.invalid/ideas\" is refused" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the configure failed for another reason:\n${err}")
endif()
