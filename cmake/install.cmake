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
# The extended description as Debian's control file has it: lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "mksfx turns a folder or a ZIP file into a Windows executable that asks\nfor a folder, extracts the archive with a progress window and then starts\nan installer.")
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
    # Laid out as Debian's policy has it, for the package and for any other installation:
    # the manual page compressed (gzip -9n: no name or time in the header, so the same page
    # gives the same bytes), the license as copyright in the machine-readable form, and a
    # README for users of the installed programs (the project's README.md is for its
    # developers). Made when the build is configured, so that installing still builds nothing.
    set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
    file(MAKE_DIRECTORY ${package_docs})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/docs/mksfx.1 ${PROJECT_SOURCE_DIR}/LICENSE)
    execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/mksfx.1
                    OUTPUT_FILE ${package_docs}/mksfx.1.gz RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
        message(FATAL_ERROR "gzip could not compress docs/mksfx.1 (${gzip_result})")
    endif()
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
    set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    string(APPEND copyright "Upstream-Name: zipsfx\n\nFiles: *\n"
           "Copyright: the zipsfx authors\nLicense: Expat\n")
    foreach(line IN LISTS license_lines)
        if(line STREQUAL "")
            string(APPEND copyright " .\n")
        else()
            string(APPEND copyright " ${line}\n")
        endif()
    endforeach()
    file(WRITE ${package_docs}/copyright.new "${copyright}")
    # Rewritten only when it changed, so that a new configure leaves the file's time alone.
    file(COPY_FILE ${package_docs}/copyright.new ${package_docs}/copyright ONLY_IF_DIFFERENT)
    install(FILES ${package_docs}/mksfx.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${package_docs}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/README.package DESTINATION ${CMAKE_INSTALL_DOCDIR}
            RENAME README)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, osslsigncode")
endif()
include(CPack)
