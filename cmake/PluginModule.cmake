# The recipe of a plug-in module (a file a host loads: VST 2.4, CLAP, LV2, VST 3), and the test of
# what it exports and imports.
include_guard(GLOBAL)

# tzm_plugin_module(<target> <source>...
#     OUTPUT_NAME <name> [SUFFIX <suffix>] [OUTPUT_DIRECTORY <folder>]
#     EXPORT_MAP <version script> [EXPORT_DEF <module definition file>]
#     [RESOURCES <resource script template>] [SKIN]
#     [INSTALL <component> <folder>])
#
# A MODULE library named <name><suffix> (no "lib" prefix; the platform's suffix unless SUFFIX),
# built into OUTPUT_DIRECTORY (default: the current binary folder). Only the entry points leave it:
# its own symbols are hidden, and the linker keeps global only what the version script (ELF) or the
# module definition file (Windows DLL; required only of a module built for Windows) names; nothing undefined is left for the host to supply, and
# the static libraries' symbols stay inside.
# RESOURCES: on Windows, the template is configured (@ONLY) into the module's resource script with
# @TZM_RC_BITMAPS@ holding every skin bitmap of resources/ as a PNG resource; elsewhere it is unused.
# SKIN: on other platforms, the skin bitmaps are embedded for the kit (tzm_resources).
# INSTALL: installed into the folder as that component (tzm_install_product, cmake/Install.cmake).
# Paths are relative to the current source folder. The caller links the module's libraries.
function(tzm_plugin_module target)
    cmake_parse_arguments(PARSE_ARGV 1 MODULE "SKIN" "OUTPUT_NAME;SUFFIX;OUTPUT_DIRECTORY;EXPORT_MAP;EXPORT_DEF;RESOURCES"
                          "INSTALL")
    if(NOT MODULE_OUTPUT_NAME OR NOT MODULE_EXPORT_MAP OR (WIN32 AND NOT MODULE_EXPORT_DEF))
        message(FATAL_ERROR "tzm_plugin_module(${target}): OUTPUT_NAME, EXPORT_MAP and (on Windows) EXPORT_DEF are required")
    endif()
    if(NOT MODULE_OUTPUT_DIRECTORY)
        set(MODULE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    get_filename_component(export_map "${MODULE_EXPORT_MAP}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(export_def "${MODULE_EXPORT_DEF}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

    add_library(${target} MODULE ${MODULE_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${MODULE_OUTPUT_NAME}
        LIBRARY_OUTPUT_DIRECTORY ${MODULE_OUTPUT_DIRECTORY}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(DEFINED MODULE_SUFFIX)
        set_target_properties(${target} PROPERTIES SUFFIX "${MODULE_SUFFIX}")
    endif()
    if(WIN32)
        if(MODULE_RESOURCES)
            file(GLOB skin_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.png)
            list(SORT skin_files)
            set(TZM_RC_BITMAPS "")
            foreach(file ${skin_files})
                get_filename_component(name "${file}" NAME)
                string(APPEND TZM_RC_BITMAPS "${name} PNG \"${file}\"\n")
            endforeach()
            get_filename_component(template "${MODULE_RESOURCES}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
            configure_file(${template} ${script} @ONLY)
            target_sources(${target} PRIVATE ${script})
            foreach(file ${skin_files})
                set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${file})
            endforeach()
        endif()
        target_sources(${target} PRIVATE ${export_def})
        set_target_properties(${target} PROPERTIES LINK_DEPENDS ${export_def})
        target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-all-symbols)
    else()
        if(MODULE_SKIN)
            target_link_libraries(${target} PRIVATE tzm_resources)
        endif()
        set_target_properties(${target} PROPERTIES LINK_DEPENDS ${export_map})
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${export_map}
            -Wl,--no-undefined
            -Wl,--exclude-libs,ALL
            -Wl,--as-needed)
    endif()
    tzm_warnings(${target})
    if(MODULE_INSTALL)
        list(LENGTH MODULE_INSTALL count)
        if(NOT count EQUAL 2)
            message(FATAL_ERROR "tzm_plugin_module(${target}): INSTALL takes a component and a folder")
        endif()
        list(GET MODULE_INSTALL 0 component)
        list(GET MODULE_INSTALL 1 folder)
        tzm_install_product(${target} ${component} "${folder}" LIBRARY)
    endif()
endfunction()

# tzm_module_exports_test(<test name> <target> <symbol>[:data]...)
# A test that the built module exports exactly the symbols named (":data": a data symbol, such as
# a CLAP entry record, where the format tells) and imports only the system's libraries: on Linux
# every library it needs resolves to a file of a Debian package and no symbol stays undefined; a
# Windows DLL imports only DLLs of Windows itself (tests/check_module.sh, with the cross objdump).
function(tzm_module_exports_test name target)
    set(objdump_option "")
    if(WIN32)
        find_program(TZM_MODULE_OBJDUMP NAMES ${TZM_CROSS_TRIPLE}-objdump objdump REQUIRED)
        set(objdump_option --objdump ${TZM_MODULE_OBJDUMP})
    endif()
    add_test(NAME ${name}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/check_module.sh ${objdump_option} $<TARGET_FILE:${target}> ${ARGN})
endfunction()
