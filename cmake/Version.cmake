# The product's version, stated once in the top-level project() call, as a header every format layer
# reads (TZMVersion.h, through the interface library tzm_version): the VST 2.4 vendor version, the
# LV2 minor and micro versions and the CLAP descriptors take it from there; the Windows version
# resources, the renderer's --version and the packages' names take PROJECT_VERSION directly.
include_guard(GLOBAL)
if(PROJECT_VERSION_MINOR GREATER 9 OR PROJECT_VERSION_PATCH GREATER 9)
    # The VST 2.4 number packs each part into one decimal digit.
    message(FATAL_ERROR "Version ${PROJECT_VERSION}: minor and patch must be 0 to 9 for the VST 2.4 version number")
endif()
math(EXPR TZM_VST2_VERSION "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH} * 10")
configure_file(${CMAKE_CURRENT_LIST_DIR}/TZMVersion.h.in ${PROJECT_BINARY_DIR}/version/TZMVersion.h @ONLY)
add_library(tzm_version INTERFACE)
target_include_directories(tzm_version INTERFACE ${PROJECT_BINARY_DIR}/version)
