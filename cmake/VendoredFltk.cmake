# The vendored FLTK 1.3.8 (third_party/), for the release configuration: built for size with
# a section per function (third_party/fltk/CMakeLists.txt), where Debian's libfltk.a keeps
# whole objects of what the program never calls. Its build lives in the checkout's .cache/,
# named by what it depends on (the compilers, the build files, this checkout), so a new build
# folder, or a rebuild after a clean, reuses it instead of building FLTK again.
# Defines the imported library vorda_vendored_fltk and VORDA_VENDORED_FLTK_INCLUDE_DIRS.
set(fltk_build_files ${PROJECT_SOURCE_DIR}/third_party/fltk)
set(fltk_key "${PROJECT_SOURCE_DIR};${CMAKE_C_COMPILER};${CMAKE_C_COMPILER_VERSION}")
string(APPEND fltk_key ";${CMAKE_CXX_COMPILER};${CMAKE_CXX_COMPILER_VERSION}")
foreach(file CMakeLists.txt config.h include/FL/abi-version.h)
  file(SHA256 ${fltk_build_files}/${file} digest)
  string(APPEND fltk_key ";${digest}")
endforeach()
string(SHA256 fltk_key "${fltk_key}")
string(SUBSTRING ${fltk_key} 0 12 fltk_key)
set(fltk_binary_dir ${PROJECT_SOURCE_DIR}/.cache/fltk-1.3.8-${fltk_key})
set(fltk_library ${fltk_binary_dir}/lib/libfltk.a)

include(ExternalProject)
# Two processors at most: the machines that build this are shared.
ExternalProject_Add(vorda-vendored-fltk-build
  SOURCE_DIR ${fltk_build_files}
  BINARY_DIR ${fltk_binary_dir}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${fltk_binary_dir} -j 2
  BUILD_BYPRODUCTS ${fltk_library}
  INSTALL_COMMAND "")

add_library(vorda_vendored_fltk STATIC IMPORTED GLOBAL)
set_target_properties(vorda_vendored_fltk PROPERTIES IMPORTED_LOCATION ${fltk_library})
add_dependencies(vorda_vendored_fltk vorda-vendored-fltk-build)
set(VORDA_VENDORED_FLTK_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/third_party/fltk-1.3.8
  ${fltk_build_files}/include)
