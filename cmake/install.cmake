# What `cmake --install` puts where (GNUInstallDirs, so CMAKE_INSTALL_PREFIX and DESTDIR apply): the four
# programs into bin/, their manual pages into share/man/man1, the README and the examples into the
# documentation directory.
# The documentation directory is named after the suite's main program, not after the CMake project.
set(CMAKE_INSTALL_DOCDIR "share/doc/quorvel" CACHE PATH "Documentation directory (share/doc/quorvel)")
include(GNUInstallDirs)

install(TARGETS quorvel merrowin quorvel-wrapper quorvel-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/quorvel.1 ${PROJECT_SOURCE_DIR}/man/merrowin.1
              ${PROJECT_SOURCE_DIR}/man/quorvel-wrapper.1 ${PROJECT_SOURCE_DIR}/man/quorvel-tool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
