# Installation and the Debian package: the two programs, their manual pages (compressed at build
# time), bash completion for tavix-db, the demo data when it has been made, and the files every
# Debian package carries (copyright, changelog). `make package` builds the .deb with CPack.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tavix tavix-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -n: no name or time stamp in the header, so the same page gives the same bytes.
find_program(GZIP gzip REQUIRED)
set(man_pages)
foreach(page tavix.1 tavix-db.1)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${out}
                     DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND man_pages ${out})
endforeach()
# The package's contact: whoever builds it for a site names themselves; the default is an
# address in the reserved .invalid domain, which no mail reaches.
set(TAVIX_PACKAGE_CONTACT "TAVIX maintainers <maintainers@tavix.invalid>"
    CACHE STRING "Maintainer of the Debian package (Name <address>)")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/man/changelog
               @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/man/changelog > ${changelog}
                   DEPENDS ${CMAKE_BINARY_DIR}/man/changelog VERBATIM)
add_custom_target(install_files ALL DEPENDS ${man_pages} ${changelog})

install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tavix-db.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavix-db)

# The demo tables, made by `cmake --build . --target demo_data` (python3 and tavix-db):
# installed under share/tavix/demo when they have been made.
set(demo_dir ${CMAKE_BINARY_DIR}/demo-data)
add_custom_target(demo_data
                  COMMAND sh ${PROJECT_SOURCE_DIR}/demo/make_demo.sh $<TARGET_FILE:tavix-db>
                          ${demo_dir}
                  DEPENDS tavix-db VERBATIM)
install(DIRECTORY ${demo_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavix/demo OPTIONAL
        PATTERN ".complete-*" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavix)
set(CPACK_PACKAGE_VENDOR "TAVIX")
set(CPACK_PACKAGE_CONTACT "${TAVIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal utility for the dBase tables of xBase applications")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TAVIX inspects and maintains the DBF tables, NTX indexes and DBT memo files
of xBase applications in a shared data directory while the applications
keep running, taking the same locks and writing the same bytes as their
runtime. tavix is the full-screen program for operators; tavix-db checks,
repairs, indexes, imports, exports and backs up tables from scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
