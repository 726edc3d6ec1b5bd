# Warnings for our own targets. -Werror only with g++, the compiler the project is built with;
# the clang sanitizer/fuzz build reports but does not stop on its extra diagnostics.
# Options structs are filled with designated initializers that name only what differs from the
# defaults; g++ 12 would count every member left out as missing, so that one warning is off.
function(tavix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
