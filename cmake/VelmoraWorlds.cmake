# The Wine worlds a test run of this build may use at once (scripts/wine-env): each
# desktop test gets one of them to itself. Half the cores, at most 4: a world's tests mostly
# wait for Wine and X, but each world's server and display take a share of a core.
# -DVELMORA_WORLDS=N sets another count.
if(NOT VELMORA_WORLDS)
  execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)
  math(EXPR worlds "${cores} / 2")
  if(worlds LESS 1)
    set(worlds 1)
  elseif(worlds GREATER 4)
    set(worlds 4)
  endif()
  set(VELMORA_WORLDS ${worlds} CACHE STRING "Wine worlds (desktops) a test run uses at once")
endif()
set(desktops)
math(EXPR last "${VELMORA_WORLDS} - 1")
foreach(i RANGE ${last})
  list(APPEND desktops "{\"id\": \"${i}\"}")
endforeach()
list(JOIN desktops ", " desktops)
file(WRITE ${CMAKE_BINARY_DIR}/worlds.json
     "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktop\": [${desktops}]}]}\n")
# Read by ctest from the top folder of the build only.
set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/worlds.json)

