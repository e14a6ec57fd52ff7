# GoogleTest from Debian's source package, cross-built with the project.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# velmora_test(NAME SOURCES... [LIBS libs...] [DESKTOP] [INSTANCE] [TIMEOUT s])
#   DESKTOP: the test installs global hooks, takes the focus or sends real input, so it
#   must not run beside another such test on the one Wine desktop.
#   INSTANCE: the test creates or looks for the instance window "TApplication"/"Velmora",
#   or uses the user's settings file and Run value, so it must not run beside another.
function(velmora_test name)
  cmake_parse_arguments(T "DESKTOP;INSTANCE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  set(locks)
  if(T_DESKTOP)
    list(APPEND locks desktop)
  endif()
  if(T_INSTANCE)
    list(APPEND locks velmora_instance)
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()
