# Strict warnings for the project's own targets; third-party headers come in as SYSTEM.
option(VORDA_WERROR "Treat warnings in our code as errors" ON)

function(vorda_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual)
  if(VORDA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
