# What `cmake --install` puts where, and the packages CPack makes of it (scripts/release).
# Linux: bin/mksfx, the Windows stub as share/zipsfx/zipsfx.exe (mksfx looks there, relative
# to itself), the manual page and the documents; a Debian package of the same. Windows:
# mksfx.exe and zipsfx.exe side by side with the documents, and a zip of them.
# Installing builds nothing: build mksfx (and on Windows the stub) first, as scripts/release does.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME zipsfx)
set(CPACK_PACKAGE_VENDOR "the zipsfx authors")
set(CPACK_PACKAGE_CONTACT "the zipsfx authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting ZIP archives for 32-bit Windows")
set(CPACK_PACKAGE_DESCRIPTION
    "mksfx turns a folder or a ZIP file into a Windows executable that asks for a folder,\n extracts the archive with a progress window and then starts an installer.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)

if(WIN32)
    install(TARGETS mksfx RUNTIME DESTINATION .)
    install(TARGETS zipsfx RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME zipsfx-${PROJECT_VERSION}-win32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    # The stub is stripped already; strip would only rewrite mksfx.exe with the host's tool.
    set(CPACK_STRIP_FILES OFF)
else()
    install(TARGETS mksfx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(ZIPSFX_STUB)
        # Not OPTIONAL: an installation without its stub would be a broken mksfx.
        install(FILES ${ZIPSFX_STUB} DESTINATION ${CMAKE_INSTALL_DATADIR}/zipsfx)
    else()
        message(STATUS "ZIPSFX_STUB is not set: the installation will have no Windows stub")
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/docs/mksfx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            DESTINATION ${CMAKE_INSTALL_DOCDIR})

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, osslsigncode")
endif()
include(CPack)
