# Install folders and components. Each product installs as a component of its own (`plugin` for
# the VST 2.4 module, `renderer` for tzm-deess; later formats add theirs), so that
#   cmake --install BUILD --component plugin
# installs just that, and a plain `cmake --install BUILD` installs what was built and says which
# products it skipped because they were not built.
#
# Two kinds of install:
#   user install   - no CMAKE_INSTALL_PREFIX given and configured by a user other than root: every
#                    product goes to the user's own folders (~/.vst, ~/.local/bin; ~/.lv2 and
#                    ~/.clap and ~/.vst3 for later formats), which need no privileges;
#   system install - a prefix was given (packagers, with DESTDIR for staging) or root configures:
#                    products go under the prefix (lib/vst, bin, lib/lv2, lib/clap, lib/vst3).
# Every folder is a cache variable, so a packager can still name each one.
include_guard(GLOBAL)
include(GNUInstallDirs)

execute_process(COMMAND id -u OUTPUT_VARIABLE tzm_configuring_uid OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND NOT tzm_configuring_uid STREQUAL "0"
   AND DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(TZM_USER_INSTALL ON)
else()
    set(TZM_USER_INSTALL OFF)
endif()

# tzm_install_folder(<variable> <description> <user folder> <folder under the prefix>)
function(tzm_install_folder variable description user_folder system_folder)
    if(TZM_USER_INSTALL)
        set(default "${user_folder}")
    else()
        set(default "${system_folder}")
    endif()
    set(${variable} "${default}" CACHE PATH "${description}")
endfunction()

# tzm_install_product(<target> <component> <folder> LIBRARY|RUNTIME)
# Installs the target's file into the folder as the component. A target that was not built is
# skipped with a message (a build of only the plug-in installs only the plug-in).
function(tzm_install_product target component folder kind)
    install(TARGETS ${target} ${kind} DESTINATION "${folder}" COMPONENT ${component} OPTIONAL)
    install(CODE "if(NOT EXISTS \"$<TARGET_FILE:${target}>\")
    message(STATUS \"Skipping ${target} (component ${component}): not built; build it with \"
                   \"cmake --build <build folder> --target ${target}\")
endif()" COMPONENT ${component})
endfunction()

# tzm_note_path(<component> <folder>): at install time, a hint when a user's program folder is not
# in PATH.
function(tzm_note_path component folder)
    install(CODE "if(NOT \":\$ENV{PATH}:\" MATCHES \":${folder}/?:\" AND EXISTS \"\$ENV{DESTDIR}${folder}\")
    message(STATUS \"Note: ${folder} is not in PATH; add it (for example in ~/.profile) to run the tools by name\")
endif()" COMPONENT ${component})
endfunction()
