# The release builds of what a vendor ships: the installer stub that `vorda-pack create`
# puts in front by default, and vorda-pack itself. A build's vorda-setup is always the stub
# to ship from it.
#
# Linux: a second configuration of this tree in BUILD/release, for size (-Os, optimised
# across files at link time, a section per function, unused sections dropped, stripped),
# links vorda-setup, vorda-pack and the demo product the demo installer carries
# (BUILD/release/demo/VORDA.exe) so that they start on glibc 2.28 or newer with only the X
# client libraries beside the C library:
# libstdc++ and libgcc linked in, and imports newer than glibc 2.28 bound to their older
# versions (release/GlibcCompat.cpp). BUILD/vorda-setup is a copy of that stub; this build's
# own stub, with its debug information, is BUILD/vorda-setup-debug.
# Windows: everything is linked statically already; the build is for size (-Os), the stub
# is optimised across files at link time, unused sections are dropped, and the release stub
# BUILD/release/vorda-setup.exe, copied to BUILD/vorda-setup.exe, is
# BUILD/vorda-setup-debug.exe stripped.
# Sanitizer and Debug builds make only their own stub, named vorda-setup.

option(VORDA_RELEASE_BUILD "Internal: this is the release configuration in BUILD/release" OFF)
mark_as_advanced(VORDA_RELEASE_BUILD)
set(release_stub_default ON)
if(VORDA_SANITIZE OR VORDA_FUZZ OR VORDA_RELEASE_BUILD OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(release_stub_default OFF)
endif()
option(VORDA_RELEASE_STUB "Build the release stub beside the debug stub" ${release_stub_default})

# Links a program that is shipped (the stub, vorda-pack, the demo product) the release way
# in the release configuration; elsewhere it changes nothing.
function(vorda_release_link target)
  if(NOT VORDA_RELEASE_BUILD OR WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections -s)
  if(TARGET vorda_glibc_compat)
    target_link_libraries(${target} PRIVATE vorda_glibc_compat)
    target_link_options(${target} PRIVATE ${VORDA_GLIBC_COMPAT_LINK_OPTIONS})
  endif()
endfunction()

# Builds the release stub of the stub TARGET as BUILD/release/TARGET[.exe], copies it to
# BUILD/TARGET[.exe] beside vorda-pack, and names the target's own output TARGET-debug.
# Adds the target TARGET-release.
function(vorda_release_stub target)
  vorda_release_link(${target})
  if(NOT VORDA_RELEASE_STUB)
    return()
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target}-debug)
  set(release_dir ${PROJECT_BINARY_DIR}/release)
  set(release_stub ${release_dir}/${target}${CMAKE_EXECUTABLE_SUFFIX})
  if(WIN32)
    # The objects carry their intermediate code (see below). One partition: mingw-w64's GCC
    # 12 fails inside the optimiser (binds_to_current_def_p) when the program is split into
    # several. -Os again, last, as the build type's flags come first on the link line.
    target_link_options(${target} PRIVATE -flto -flto-partition=one -Os -Wl,--gc-sections)
    add_custom_command(OUTPUT ${release_stub}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${release_dir}
      COMMAND ${CMAKE_STRIP} --strip-all -o ${release_stub} $<TARGET_FILE:${target}>
      DEPENDS ${target}
      COMMENT "Stripping the release stub"
      VERBATIM)
    add_custom_target(vorda-release DEPENDS ${release_stub})
  else()
    include(ExternalProject)
    # Always run: the inner build knows best whether a source changed.
    ExternalProject_Add(vorda-release
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${release_dir}
      CMAKE_GENERATOR ${CMAKE_GENERATOR}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=MinSizeRel -DVORDA_RELEASE_BUILD=ON -DVORDA_TESTS=OFF
                 -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
                 -DVORDA_BENCH=OFF -DVORDA_WERROR=${VORDA_WERROR}
                 -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                 -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                 -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
                 -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${release_dir}
                    --target ${target} vorda-pack vorda-portable-start vorda-demo-product
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${release_stub} ${release_dir}/vorda-pack
                       ${release_dir}/vorda-portable-start ${release_dir}/demo/VORDA.exe
      INSTALL_COMMAND "")
  endif()
  # The copy is no declared output: the build files use its name for the target already.
  add_custom_target(${target}-release ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${release_stub}
            ${PROJECT_BINARY_DIR}/${target}${CMAKE_EXECUTABLE_SUFFIX}
    VERBATIM)
  add_dependencies(${target}-release vorda-release)
endfunction()

# Sets PATH_VAR and TARGET_VAR to the stub that installers get by default from this build:
# the release stub where the build makes one, its own stub otherwise.
function(vorda_shipped_stub path_var target_var)
  if(TARGET vorda-setup-release)
    set(${path_var} ${PROJECT_BINARY_DIR}/release/vorda-setup${CMAKE_EXECUTABLE_SUFFIX}
      PARENT_SCOPE)
    set(${target_var} vorda-setup-release PARENT_SCOPE)
  else()
    set(${path_var} $<TARGET_FILE:vorda-setup> PARENT_SCOPE)
    set(${target_var} vorda-setup PARENT_SCOPE)
  endif()
endfunction()

# Objects that never go into a shipped program need no intermediate code for the link-time
# optimiser: called in the tests' folders.
function(vorda_no_link_time_objects)
  get_directory_property(options COMPILE_OPTIONS)
  list(REMOVE_ITEM options -flto -ffat-lto-objects)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

if(WIN32 AND VORDA_RELEASE_STUB)
  # For size, as on Linux: the release stub is this build's stub stripped, so the whole
  # build, its tests too, runs the code that ships. Each object holds the intermediate code
  # beside the machine code (fat): the stub links with link-time optimisation, every other
  # program links the machine code as usual (GCC would optimise at link time wherever an
  # object holds intermediate code, unless told not to).
  add_compile_options(-Os -ffunction-sections -fdata-sections -flto -ffat-lto-objects)
  add_link_options(-fno-lto)
elseif(VORDA_RELEASE_BUILD)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_subdirectory(${PROJECT_SOURCE_DIR}/release ${PROJECT_BINARY_DIR}/release-support)
endif()
