# Fails when clang-format would change any C++ file of the project.
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
  ${SOURCE_DIR}/dialog/*.cpp ${SOURCE_DIR}/dialog/*.h
  ${SOURCE_DIR}/payload/*.cpp ${SOURCE_DIR}/payload/*.h
  ${SOURCE_DIR}/install/*.cpp ${SOURCE_DIR}/install/*.h
  ${SOURCE_DIR}/szdd/*.cpp ${SOURCE_DIR}/szdd/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
  ${SOURCE_DIR}/gui/*.cpp ${SOURCE_DIR}/gui/*.h
  ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
  ${SOURCE_DIR}/demo/*.cpp ${SOURCE_DIR}/demo/*.h
  ${SOURCE_DIR}/release/*.cpp ${SOURCE_DIR}/release/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format would change these files (run scripts/format.sh):\n${errors}")
endif()
