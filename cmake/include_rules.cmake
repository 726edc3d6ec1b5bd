# Fails when an include breaks the layer rules:
#  - a file in rt/ includes one from lib/ or app/;
#  - a file in rt/ includes one from an rt module that is not below its own (the order is
#    base <- os <- term, expr, rdd;  expr <- rdd, ui;  term <- ui;  base <- report;
#    rdd <- backup, dict, station), or sits in a module the order does not know;
#  - a file in lib/ includes one from app/;
#  - an OS or curses header appears outside rt/os and the terminal drivers (rt/term/driver_*.cc).
# Run as: cmake -DROOT=<repository> -P include_rules.cmake
cmake_minimum_required(VERSION 3.16)
set(os_headers "unistd\\.h|fcntl\\.h|sys/[a-z_/]+\\.h|dirent\\.h|termios\\.h|poll\\.h|pwd\\.h|grp\\.h|dlfcn\\.h|curses\\.h|ncurses\\.h|ncursesw/[a-z_]+\\.h|term\\.h|windows\\.h|signal\\.h|csignal|spawn\\.h|utime\\.h|mntent\\.h|glob\\.h|fnmatch\\.h")

# The rt modules each rt module may include besides itself.
set(rt_below_base "")
set(rt_below_os "base")
set(rt_below_term "base;os")
set(rt_below_expr "base;os")
set(rt_below_rdd "base;os;expr")
set(rt_below_ui "base;os;term;expr")
set(rt_below_report "base")
set(rt_below_backup "base;os;expr;rdd")
set(rt_below_dict "base;os;expr;rdd")
set(rt_below_station "base;os;expr;rdd")
set(rt_modules base os term expr rdd ui report backup dict station)

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/rt/*.h ${ROOT}/rt/*.cc ${ROOT}/lib/*.h ${ROOT}/lib/*.cc
     ${ROOT}/app/*.h ${ROOT}/app/*.cc ${ROOT}/tools/*.h ${ROOT}/tools/*.cc
     ${ROOT}/bench/*.h ${ROOT}/bench/*.cc)
set(failures "")
foreach(f IN LISTS files)
  set(module "")
  if(f MATCHES "^rt/([a-z_]+)/")
    set(module ${CMAKE_MATCH_1})
    if(NOT module IN_LIST rt_modules)
      string(APPEND failures "${f}: runtime module '${module}' has no place in the layer order\n")
    endif()
  endif()
  file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(f MATCHES "^rt/" AND line MATCHES "\"(lib|app|tools)/")
      string(APPEND failures "${f}: runtime includes a higher layer: ${line}\n")
    endif()
    if(module IN_LIST rt_modules AND line MATCHES "\"rt/([a-z_]+)/")
      set(target ${CMAKE_MATCH_1})
      if(NOT target STREQUAL module AND NOT target IN_LIST rt_below_${module})
        string(APPEND failures "${f}: rt/${module} includes rt/${target}, which is not below it: ${line}\n")
      endif()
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
