# Runs makensis on the installer script with the staged products (cmake -P, from the target
# "installer" of cmake/Packaging.cmake). Each install component was staged into a folder of its own
# under STAGE; a product found there becomes a component of the installer, one that is missing
# (not built) is left out.
#   cmake -DSTAGE=... -DMAKENSIS=... -DSCRIPT=installer.nsi -DVERSION=1.1.0 -DVERSION_MAJOR=1
#         -DVERSION_MINOR=1 -DVERSION_PATCH=0 -DOUTPUT=...-setup.exe -P MakeInstaller.cmake
set(defines "-DVERSION=${VERSION}" "-DVERSION_MAJOR=${VERSION_MAJOR}" "-DVERSION_MINOR=${VERSION_MINOR}"
            "-DVERSION_PATCH=${VERSION_PATCH}" "-DOUTFILE=${OUTPUT}")
file(GLOB_RECURSE vst2 "${STAGE}/plugin/*/TZMDeEsser.dll")
file(GLOB_RECURSE clap "${STAGE}/clap/*/TZMDeEsser.clap")
file(GLOB_RECURSE vst3_files "${STAGE}/vst3/*/TZMDeEsser.vst3/*")
set(products "")
if(vst2)
    list(GET vst2 0 vst2)
    list(APPEND defines "-DVST2_DLL=${vst2}")
    list(APPEND products "VST 2.4")
endif()
if(clap)
    list(GET clap 0 clap)
    list(APPEND defines "-DCLAP_FILE=${clap}")
    list(APPEND products "CLAP")
endif()
if(vst3_files)
    list(GET vst3_files 0 vst3)
    string(REGEX REPLACE "(/TZMDeEsser\\.vst3)/.*" "\\1" vst3 "${vst3}")
    list(APPEND defines "-DVST3_BUNDLE=${vst3}")
    list(APPEND products "VST 3")
endif()
if(NOT products)
    message(FATAL_ERROR "No plug-in was staged in ${STAGE}: build the plug-ins first")
endif()
list(JOIN products ", " products)
message(STATUS "Installer components: ${products}")
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD ${defines} "${SCRIPT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "makensis failed (${result})")
endif()
file(SIZE "${OUTPUT}" size)
message(STATUS "Made ${OUTPUT} (${size} bytes)")
