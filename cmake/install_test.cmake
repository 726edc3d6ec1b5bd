# Installs the build into a fresh prefix and runs what was installed: tavix-db --version,
# tavix --help, the manual pages and the bash completion of tavix-db.
# cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

function(expect_run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${rc}\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

expect_run(version ${PREFIX}/bin/tavix-db --version)
if(NOT version MATCHES "^tavix-db [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "installed tavix-db --version printed: ${version}")
endif()
expect_run(help ${PREFIX}/bin/tavix --help)
if(NOT help MATCHES "usage: tavix")
  message(FATAL_ERROR "installed tavix --help printed: ${help}")
endif()

foreach(f share/man/man1/tavix.1.gz share/man/man1/tavix-db.1.gz share/doc/tavix/copyright
          share/doc/tavix/changelog.gz share/bash-completion/completions/tavix-db)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The settings: tavix --config names the file and line of a value; a bad line stops tavix and
# tavix-db with its file and line.
set(config ${PREFIX}/xdg/tavix/config)
file(WRITE ${config} "[printers]\nLPT1 = queue:uffici\n")
set(env ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${PREFIX}/xdg --unset=TAVIX_LPT1 --unset=TAVIX_MONO)
expect_run(settings ${env} ${PREFIX}/bin/tavix --config)
if(NOT settings MATCHES "TAVIX_LPT1=queue:uffici  \\(${config}:2\\)")
  message(FATAL_ERROR "tavix --config printed: ${settings}")
endif()
file(APPEND ${config} "[display]\nmono = forse\n")
foreach(program "tavix;--config" "tavix-db;info;none.dbf")
  list(POP_FRONT program name)
  execute_process(COMMAND ${env} ${PREFIX}/bin/${name} ${program}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "${config}:4: mono: 'forse' is not yes or no")
    message(FATAL_ERROR "${name} with a bad setting: exit ${rc}, ${err}")
  endif()
endforeach()

# The completion offers the subcommands, and a subcommand's own options.
find_program(BASH bash REQUIRED)
foreach(case "ch|check" "pack --|" "print --w|--where" "backup --|--to")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 words)
  list(LENGTH parts n)
  set(want "")
  if(n GREATER 1)
    list(GET parts 1 want)
  endif()
  execute_process(
    COMMAND ${BASH} -c "shopt -s extglob; source \"$1\"; COMP_WORDS=(\"$2\" $3); \
COMP_CWORD=$((\${#COMP_WORDS[@]} - 1)); _tavix_db; printf '%s\\n' \"\${COMPREPLY[@]}\""
            completion ${PREFIX}/share/bash-completion/completions/tavix-db
            ${PREFIX}/bin/tavix-db "${words}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE replies)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "completion of '${words}' failed: ${rc}")
  endif()
  string(STRIP "${replies}" replies)
  if(NOT replies STREQUAL want)
    message(FATAL_ERROR "completion of '${words}': '${replies}', expected '${want}'")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
