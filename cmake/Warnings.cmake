# Compiler warnings for project targets; -Werror only when WARNINGS_AS_ERRORS is on (CI).
function(tzm_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
