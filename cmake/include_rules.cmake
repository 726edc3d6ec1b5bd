# Fails when an include breaks the layer rules:
#  - a file in rt/ includes one from lib/ or app/;
#  - a file in lib/ includes one from app/;
#  - an OS or curses header appears outside rt/os and the terminal drivers (rt/term/driver_*.cc).
# Run as: cmake -DROOT=<repository> -P include_rules.cmake
set(os_headers "unistd\\.h|fcntl\\.h|sys/[a-z_/]+\\.h|dirent\\.h|termios\\.h|poll\\.h|pwd\\.h|grp\\.h|dlfcn\\.h|curses\\.h|ncurses\\.h|ncursesw/[a-z_]+\\.h|term\\.h|windows\\.h|signal\\.h|csignal|spawn\\.h|utime\\.h|mntent\\.h|glob\\.h|fnmatch\\.h")
file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/rt/*.h ${ROOT}/rt/*.cc ${ROOT}/lib/*.h ${ROOT}/lib/*.cc
     ${ROOT}/app/*.h ${ROOT}/app/*.cc ${ROOT}/tools/*.h ${ROOT}/tools/*.cc
     ${ROOT}/bench/*.h ${ROOT}/bench/*.cc)
set(failures "")
foreach(f IN LISTS files)
  file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(f MATCHES "^rt/" AND line MATCHES "\"(lib|app|tools)/")
      string(APPEND failures "${f}: runtime includes a higher layer: ${line}\n")
    endif()
    if(f MATCHES "^lib/" AND line MATCHES "\"(app|tools)/")
      string(APPEND failures "${f}: library includes the application: ${line}\n")
    endif()
    if(line MATCHES "<(${os_headers})>" AND NOT f MATCHES "^rt/os/" AND NOT f MATCHES "^rt/term/driver_[a-z_]+\\.cc$")
      string(APPEND failures "${f}: OS or curses header outside rt/os and the terminal drivers: ${line}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Include rules broken:\n${failures}")
endif()
message(STATUS "include rules hold")
