# cmake -DCASE=<case> -DEXPECT=<pass|fail> -DMESSAGE=<text> -DSOURCE=<scratch> -DBINARY=<dir>
#       -DVELMO_CMAKE_DIR=<dir> -P ConfigureScratch.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCASE=${CASE}
            -DVELMO_CMAKE_DIR=${VELMO_CMAKE_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "fail")
    if(result EQUAL 0)
        message(FATAL_ERROR "case ${CASE}: the configure passed; it should have failed")
    endif()
    string(FIND "${err}" "${MESSAGE}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "case ${CASE}: failed without \"${MESSAGE}\":\n${err}")
    endif()
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "case ${CASE}: the configure failed:\n${err}")
endif()
