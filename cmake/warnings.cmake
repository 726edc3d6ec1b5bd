# Warnings for our own targets. Warnings stop the build only when TAVIX_WERROR is on (make check
# and CI turn it on), and only with g++, the compiler the project is checked with: a user's own
# flags, build type or compiler version never turn a new diagnostic into a failed build.
# Options structs are filled with designated initializers that name only what differs from the
# defaults; g++ 12 would count every member left out as missing, so that one warning is off.
option(TAVIX_WERROR "Treat compiler warnings as errors (g++)" OFF)

function(tavix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
  if(TAVIX_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
