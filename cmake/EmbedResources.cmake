# Embeds files as byte arrays in a generated source file that registers them with the OS layer
# (os::registerResources) when the module loads. Each file is stored under its upper-case name
# ("BACKGROUND.PNG"), the way module resources are named; lookups ignore case.
#
# tzm_embed_resources(<target> <file>...) makes <target> an OBJECT library, so that its table is
# always linked into whatever links it directly (a static library member could be dropped).
# Run as a script (-P) it writes the source: -DOUTPUT=<file.cpp> -DINPUTS=<a;b;...>.

if(CMAKE_SCRIPT_MODE_FILE)
    set(body "")
    set(entries "")
    set(n 0)
    foreach(input IN LISTS INPUTS)
        get_filename_component(name "${input}" NAME)
        string(TOUPPER "${name}" name)
        file(READ "${input}" hex HEX)
        string(LENGTH "${hex}" hexLength)
        math(EXPR size "${hexLength} / 2")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
        string(APPEND body "alignas(8) const uint8_t resource${n}[] = {\n${bytes}\n};\n")
        string(APPEND entries "    {\"${name}\", resource${n}, ${size}},\n")
        math(EXPR n "${n} + 1")
    endforeach()
    if(n EQUAL 0)
        set(table "const os::EmbeddedResource* const table = nullptr;\nconstexpr size_t count = 0;\n")
    else()
        set(table "const os::EmbeddedResource table[] = {\n${entries}};\nconstexpr size_t count = ${n};\n")
    endif()
    file(WRITE "${OUTPUT}.tmp"
        "// Generated at build time from the files of resources/; not to be edited or committed.\n"
        "#include \"os.h\"\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace {\n${body}${table}\n"
        "const bool registered = (os::registerResources(table, count), true);\n} // namespace\n")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
    return()
endif()

set(TZM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(tzm_embed_resources target)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DINPUTS=${ARGN}" -P ${TZM_EMBED_SCRIPT}
        DEPENDS ${ARGN} ${TZM_EMBED_SCRIPT}
        COMMENT "Embedding ${target}"
        VERBATIM)
    add_library(${target} OBJECT ${output})
    target_link_libraries(${target} PUBLIC tzm_os)
endfunction()
