# Runs the include-rules check over include_rules_fixture/, a small tree with planted upward
# includes inside rt/ and a few allowed ones, and fails unless the check fails on exactly the
# planted files.
# Run as: cmake -DCHECK=<include_rules.cmake> -DFIXTURE=<include_rules_fixture> -P this file
cmake_minimum_required(VERSION 3.16)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " report "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${report}")
endif()
set(planted
    "rt/base/upward.h: rt/base includes rt/rdd"
    "rt/os/upward.cc: rt/os includes rt/term"
    "rt/term/upward.cc: rt/term includes rt/ui"
    "rt/expr/upward.cc: rt/expr includes rt/rdd"
    "rt/widgets/unplaced.h: runtime module 'widgets' has no place")
foreach(expected IN LISTS planted)
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${expected}\n${report}")
  endif()
endforeach()
foreach(allowed "rt/rdd/downward.cc" "rt/ui/downward.cc" "rt/base/upward.h: rt/base includes rt/base")
  string(FIND "${report}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "an allowed include was reported: ${allowed}\n${report}")
  endif()
endforeach()
message(STATUS "upward includes inside rt/ are caught")
