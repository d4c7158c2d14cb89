# vorda_app: the toolkit-free part of the installer program (the language chooser's logic,
# the command line, the log), shared by the FLTK and the Win32 program.
set(vorda_app_dir ${PROJECT_SOURCE_DIR}/app)
add_library(vorda_app STATIC
  ${vorda_app_dir}/CommandLine.cpp
  ${vorda_app_dir}/CommandLineRun.cpp
  ${vorda_app_dir}/ExitStatus.cpp
  ${vorda_app_dir}/InstallLog.cpp
  ${vorda_app_dir}/Language.cpp
  ${vorda_app_dir}/WindowedInstall.cpp
)
target_link_libraries(vorda_app PUBLIC vorda_core)
vorda_warnings(vorda_app)

# The build that --version names: the commit the build was configured from, unless a
# release sets VORDA_BUILD itself.
if(NOT VORDA_BUILD)
  execute_process(COMMAND git rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE vorda_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT vorda_commit)
    set(vorda_commit "unknown")
  endif()
  set(VORDA_BUILD ${vorda_commit} CACHE STRING "The build named by the installer's --version")
endif()
set_source_files_properties(${vorda_app_dir}/CommandLineRun.cpp PROPERTIES COMPILE_DEFINITIONS
  "VORDA_VERSION=\"${PROJECT_VERSION}\";VORDA_BUILD=\"${VORDA_BUILD}\"")
