# GoogleTest from Debian's source package, cross-built with the project.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# velmora_test(NAME SOURCES... [LIBS libs...] [DESKTOP] [INSTANCE] [TIMEOUT s] [PARTS k] [LABELS l...])
#   DESKTOP: the test installs global hooks, takes the focus or sends real input, so it
#   must not run beside another such test on one Wine desktop.
#   INSTANCE: the test creates or looks for the instance window "TApplication"/"Velmora",
#   or uses the user's settings file and Run value, so it must not run beside another.
#   Either gets a Wine world of its own (a desktop resource): the desktop, the settings file
#   and the Run value are all the world's, its prefix's and its display's.
#   PARTS: k entries NAME_1of<k>..., each with VELMORA_DAMAGED_PART=i/k, which share the
#   test's cases among the worlds.
function(velmora_test name)
  cmake_parse_arguments(T "DESKTOP;INSTANCE" "TIMEOUT;PARTS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set(entries)
  if(T_PARTS)
    foreach(i RANGE 1 ${T_PARTS})
      add_test(NAME ${name}_${i}of${T_PARTS} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
      # The longest entries start first, before CTest has times of its own.
      set_tests_properties(${name}_${i}of${T_PARTS} PROPERTIES ENVIRONMENT VELMORA_DAMAGED_PART=${i}/${T_PARTS}
                           COST 1000)
      list(APPEND entries ${name}_${i}of${T_PARTS})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set(entries ${name})
  endif()
  set_tests_properties(${entries} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_DESKTOP OR T_INSTANCE)
    set_tests_properties(${entries} PROPERTIES RESOURCE_GROUPS desktop:1)
  endif()
  if(T_LABELS)
    set_tests_properties(${entries} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
