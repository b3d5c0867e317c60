# Packages a user installs without building, made from the install components (cmake/Install.cmake)
# of this build, so each carries exactly what was built:
#   Linux:   cpack --config <build>/CPackConfig.cmake (or the target "package") makes
#              tzm-deesser_<version>_<arch>.deb               (native builds: dependencies by shlibdeps)
#              tzm-deesser-<version>-linux-<processor>.tar.gz (with install.sh)
#   Windows: the target "installer" makes TZMDeEsser-<version>-win64-setup.exe with makensis.
# The plug-in formats go in when their component exists: plugin (VST 2.4), lv2, clap, vst3 and
# renderer (tzm-deess, with its manual page where help2man can run it).
# Packages use the folders under the prefix: configure as root or with a prefix (not a user install),
# with the folders at their defaults (lib/vst, lib/lv2, lib/clap, lib/vst3, bin); scripts/release.sh
# names them all.
include_guard(GLOBAL)

set(TZM_PACKAGE_NAME tzm-deesser)
set(TZM_DOC_DIR "share/doc/${TZM_PACKAGE_NAME}")
set(TZM_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

if(WIN32)
    # The installer: each product staged from its install component, then makensis (Debian's nsis)
    # on packaging/windows/installer.nsi; a component that was not built is left out of the installer.
    find_program(TZM_MAKENSIS makensis)
    if(NOT TZM_MAKENSIS)
        message(STATUS "Windows installer: not available, makensis is missing (apt-get install nsis)")
        return()
    endif()
    set(tzm_stage "${PROJECT_BINARY_DIR}/installer-stage")
    set(TZM_INSTALLER_FILE "${PROJECT_BINARY_DIR}/TZMDeEsser-${PROJECT_VERSION}-win64-setup.exe")
    set(tzm_stage_commands "")
    set(tzm_stage_depends "")
    foreach(component plugin clap vst3)
        list(APPEND tzm_stage_commands COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${tzm_stage}/${component}"
             ${CMAKE_COMMAND} --install "${PROJECT_BINARY_DIR}" --component ${component} --strip)
    endforeach()
    # The products' targets, so that the target installer builds them first.
    foreach(target TZMDeEsser TZMDeEsserClap TZMDeEsserVst3)
        if(TARGET ${target})
            list(APPEND tzm_stage_depends ${target})
        endif()
    endforeach()
    add_custom_target(installer
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${tzm_stage}"
        ${tzm_stage_commands}
        COMMAND ${CMAKE_COMMAND} "-DSTAGE=${tzm_stage}" "-DMAKENSIS=${TZM_MAKENSIS}"
                "-DSCRIPT=${TZM_PACKAGING_DIR}/windows/installer.nsi" "-DVERSION=${PROJECT_VERSION}"
                "-DVERSION_MAJOR=${PROJECT_VERSION_MAJOR}" "-DVERSION_MINOR=${PROJECT_VERSION_MINOR}"
                "-DVERSION_PATCH=${PROJECT_VERSION_PATCH}" "-DOUTPUT=${TZM_INSTALLER_FILE}"
                -P "${TZM_PACKAGING_DIR}/windows/MakeInstaller.cmake"
        WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
        COMMENT "Making ${TZM_INSTALLER_FILE}"
        VERBATIM)
    if(tzm_stage_depends)
        add_dependencies(installer ${tzm_stage_depends})
    endif()
    return()
endif()

# --- Linux ---

# The manual page of tzm-deess, written by help2man from the renderer's --help and --version with
# the sections --help lacks (packaging/tzm-deess.h2m). Built with the renderer (the package test
# checks that every option of --help is an entry of the page).
if(TARGET tzm-deess AND NOT CMAKE_CROSSCOMPILING)
    find_program(TZM_HELP2MAN help2man)
    find_program(TZM_GZIP gzip)
    if(TZM_HELP2MAN AND TZM_GZIP)
        set(tzm_man "${PROJECT_BINARY_DIR}/man/tzm-deess.1")
        add_custom_command(OUTPUT "${tzm_man}.gz"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
            COMMAND ${TZM_HELP2MAN} --no-info --section 1 --no-discard-stderr --version-string ${PROJECT_VERSION}
                    --name "de-ess audio files offline with the TZM De-Esser"
                    --include "${TZM_PACKAGING_DIR}/tzm-deess.h2m" --output "${tzm_man}" $<TARGET_FILE:tzm-deess>
            # No time stamp or name in the gzip header: the same page gives the same bytes.
            COMMAND ${TZM_GZIP} -9nf "${tzm_man}"
            DEPENDS tzm-deess "${TZM_PACKAGING_DIR}/tzm-deess.h2m"
            COMMENT "Writing the manual page tzm-deess.1 from tzm-deess --help"
            VERBATIM)
        add_custom_target(man_page ALL DEPENDS "${tzm_man}.gz")
        install(FILES "${tzm_man}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT manual
                EXCLUDE_FROM_ALL)
    else()
        message(STATUS "tzm-deess.1: not written, help2man or gzip is missing (apt-get install help2man)")
    endif()
endif()

# The copyright file states the licence as the README states it: the README's section whose heading
# names the licence, copied in as written, and the text of LICENSE when the tree has one.
file(READ "${PROJECT_SOURCE_DIR}/README.md" tzm_readme)
set(TZM_LICENCE_TEXT "")
if(tzm_readme MATCHES "\n##+ [^\n]*[Ll]icen[cs]e[^\n]*\n(.*)")
    string(REGEX REPLACE "\n#.*" "" tzm_rest "\n${CMAKE_MATCH_1}")
    string(STRIP "${tzm_rest}" TZM_LICENCE_TEXT)
endif()
if(TZM_LICENCE_TEXT STREQUAL "")
    set(TZM_LICENCE_TEXT "The README of this version states no licence.")
    message(STATUS "Packages: README.md has no section on the licence; the copyright file says so")
endif()
if(EXISTS "${PROJECT_SOURCE_DIR}/LICENSE")
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" tzm_licence_file)
    string(APPEND TZM_LICENCE_TEXT "\n\nThe licence (LICENSE):\n\n${tzm_licence_file}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/README.md")
string(TIMESTAMP TZM_YEAR "%Y" UTC)
configure_file("${TZM_PACKAGING_DIR}/copyright.in" "${PROJECT_BINARY_DIR}/packaging/copyright" @ONLY)

# The package's changelog (changelog.gz, in Debian's form, which a package without a Debian revision
# carries): one entry for this version that points to the history of changes, CHANGELOG.md, installed
# beside it. The date is the build's (SOURCE_DATE_EPOCH when set).
string(TIMESTAMP TZM_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${TZM_PACKAGING_DIR}/changelog.in" "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
find_program(TZM_GZIP gzip)
if(TZM_GZIP)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
        COMMAND ${TZM_GZIP} -9nc "${PROJECT_BINARY_DIR}/packaging/changelog" > "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
        DEPENDS "${PROJECT_BINARY_DIR}/packaging/changelog"
        VERBATIM)
    add_custom_target(package_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
    install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${TZM_DOC_DIR}" COMPONENT doc
            EXCLUDE_FROM_ALL)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_BINARY_DIR}/packaging/copyright"
        DESTINATION "${TZM_DOC_DIR}" COMPONENT doc EXCLUDE_FROM_ALL)
if(EXISTS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    install(FILES "${PROJECT_SOURCE_DIR}/CHANGELOG.md" DESTINATION "${TZM_DOC_DIR}" COMPONENT doc EXCLUDE_FROM_ALL)
endif()
# The archive's own installer, at the top of the archive.
install(PROGRAMS "${TZM_PACKAGING_DIR}/install.sh" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

# The products' components that this build has (vst3 once that format is built).
get_cmake_property(tzm_all_components COMPONENTS)
set(TZM_PACKAGE_PRODUCTS "")
foreach(component plugin lv2 clap vst3 renderer manual)
    if(component IN_LIST tzm_all_components)
        list(APPEND TZM_PACKAGE_PRODUCTS ${component})
    endif()
endforeach()

# The folders the packages need, checked when a package is made (packaging/CPackProject.cmake).
set(TZM_PACKAGE_FOLDERS "")
foreach(pair VST2_INSTALL_DIR=lib/vst LV2_INSTALL_DIR=lib/lv2 CLAP_INSTALL_DIR=lib/clap
             VST3_INSTALL_DIR=lib/vst3 TZM_DEESS_INSTALL_DIR=bin)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 variable)
    list(GET pair 1 wanted)
    if(DEFINED ${variable})
        list(APPEND TZM_PACKAGE_FOLDERS "${variable}|${${variable}}|${wanted}")
    endif()
endforeach()

set(CPACK_PACKAGE_NAME ${TZM_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "TZM")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The formats the package holds, for its description (one line each).
set(tzm_formats "  - VST 2.4, in /usr/lib/vst")
set(tzm_format_names "VST 2.4")
foreach(entry "lv2|LV2|/usr/lib/lv2" "clap|CLAP|/usr/lib/clap" "vst3|VST 3|/usr/lib/vst3")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 component)
    list(GET entry 1 name)
    list(GET entry 2 folder)
    if(component IN_LIST TZM_PACKAGE_PRODUCTS)
        string(APPEND tzm_formats "\n  - ${name}, in ${folder}")
        string(APPEND tzm_format_names ", ${name}")
    endif()
endforeach()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "de-esser audio plug-in (${tzm_format_names}) and offline renderer")
set(CPACK_PACKAGE_DESCRIPTION "TZM De-Esser reduces sibilance, the sharp s and sh sounds, in vocals,
choirs, drum overheads and whole mixes with a per-sample model of an
analog de-esser circuit.
.
This package holds the plug-in for hosts that load plug-ins of these
formats:
${tzm_formats}
and tzm-deess, which de-esses audio files offline.")
set(CPACK_PACKAGE_CONTACT "TZM <deesser@tzm.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${TZM_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")
set(CPACK_THREADS 2)

# One package of several components for every generator.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${TZM_PACKAGE_PRODUCTS} doc)

set(CPACK_DEBIAN_PACKAGE_NAME ${TZM_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps reads this machine's libraries: a cross build makes only the archive.
    set(CPACK_GENERATOR TGZ)
else()
    set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/packaging/CPackProject.cmake")
configure_file("${TZM_PACKAGING_DIR}/CPackProject.cmake.in" "${CPACK_PROJECT_CONFIG_FILE}" @ONLY)
include(CPack)
