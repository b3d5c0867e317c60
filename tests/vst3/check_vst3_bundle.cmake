# The VST 3 bundle's layout as hosts check it before loading: Contents/<arch>/<stem><suffix> (.so on Linux, .vst3 on Windows),
# Contents/Resources/moduleinfo.json describing the classes.
#   cmake -DBUNDLE=<folder>.vst3 -DARCH=<arch> -DSUFFIX=<suffix> -P check_vst3_bundle.cmake
get_filename_component(stem "${BUNDLE}" NAME_WE)
foreach(file "Contents/${ARCH}/${stem}${SUFFIX}" "Contents/Resources/moduleinfo.json")
    if(NOT EXISTS "${BUNDLE}/${file}")
        message(FATAL_ERROR "the bundle ${BUNDLE} has no ${file}")
    endif()
endforeach()
file(READ "${BUNDLE}/Contents/Resources/moduleinfo.json" info)
string(JSON classes ERROR_VARIABLE error GET "${info}" "Classes")
if(error)
    message(FATAL_ERROR "moduleinfo.json has no class list: ${error}")
endif()
message(STATUS "bundle layout: Contents/${ARCH}/${stem}${SUFFIX}, Contents/Resources/moduleinfo.json")
