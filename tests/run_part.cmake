# Runs one part of a Qt Test program: every PARTS-th of its test cases, starting at the PART-th,
# so that a long program can run as several CTest tests side by side. A case is one row of a
# data-driven test function, or a function without rows: the long programs spend their time in
# a few functions with many rows, which would not share out by function.
#   cmake -DEXE=<program> -DPART=<1..PARTS> -DPARTS=<n> -P run_part.cmake
execute_process(COMMAND "${EXE}" -datatags OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXE} -datatags failed (${status})")
endif()
# Each line: the class, the function and, for a row, its tag (which may hold spaces).
string(REGEX REPLACE "\n+$" "" listing "${listing}")
# A semicolon would split a case in two on its way to the program.
if(listing MATCHES ";")
    message(FATAL_ERROR "${EXE} has a test row whose tag holds a semicolon; run it whole")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(mine)
set(index 0)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[^ ]+ ([^ ]+)( (.*))?$")
        message(FATAL_ERROR "${EXE} -datatags gave a line that is no test case: ${line}")
    endif()
    set(function "${CMAKE_MATCH_1}")
    set(case "${function}")
    if(CMAKE_MATCH_2)
        set(case "${function}:${CMAKE_MATCH_3}")
    endif()
    # The fixtures run in every part anyway; should the listing name them, they are no case.
    if(function MATCHES "^(initTestCase|cleanupTestCase|init|cleanup)(_data)?$")
        continue()
    endif()
    math(EXPR slot "${index} % ${PARTS} + 1")
    if(slot EQUAL PART)
        list(APPEND mine "${case}")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
if(NOT mine)
    message(FATAL_ERROR "part ${PART} of ${PARTS} of ${EXE} has no test case")
endif()
execute_process(COMMAND "${EXE}" ${mine} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXE} part ${PART} of ${PARTS} failed (${status})")
endif()
