# Builds one layering probe and checks that it compiles exactly when the
# library it links may see the header it includes.
#   -DBUILD_DIR=... -DPROBE=<target> -DHEADER=<folder/file.h> -DEXPECT=pass|fail
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(EXPECT STREQUAL "pass")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROBE}: including ${HEADER} should build:\n${output}")
    endif()
else()
    if(result EQUAL 0)
        message(FATAL_ERROR "${PROBE}: including ${HEADER} built, but the library may not see it")
    endif()
    # The compiler's own word that the header is not found (its name alone
    # is on every compile command line, so it proves nothing).
    string(FIND "${output}" "${HEADER}: No such file or directory" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PROBE}: failed for another reason than ${HEADER}:\n${output}")
    endif()
endif()
message(STATUS "${PROBE}: ${EXPECT} as expected")
