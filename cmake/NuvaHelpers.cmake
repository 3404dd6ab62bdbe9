# Shared build helpers: one static library per room, tests registered in one loop.

set(NUVA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# nuva_add_room(<room> [DEPS <targets>...])
# Builds every .cpp of src/<room> into the static library nuva_<room>.
function(nuva_add_room room)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  add_library(nuva_${room} STATIC ${sources})
  target_include_directories(nuva_${room} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_options(nuva_${room} PRIVATE ${NUVA_WARNINGS})
  target_link_libraries(nuva_${room} PUBLIC ${ARG_DEPS})
endfunction()

# nuva_add_tests(<room> LIBS <targets>... [GUI] [WEB] [TIMEOUT <seconds>])
# Every tst_*.cpp in the calling folder becomes one Qt Test executable and one
# CTest test named <room>.<file>. GUI tests run on the offscreen platform; WEB
# tests also get the browser sandbox switched off (needed as root).
function(nuva_add_tests room)
  cmake_parse_arguments(ARG "GUI;WEB" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp"
                                      "${CMAKE_CURRENT_SOURCE_DIR}/support/*.h")
  foreach(src ${tests})
    get_filename_component(name "${src}" NAME_WE)
    set(target "${room}_${name}")
    add_executable(${target} "${src}" ${support})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests/common")
    target_compile_options(${target} PRIVATE ${NUVA_WARNINGS})
    target_link_libraries(${target} PRIVATE nuva_testcommon ${ARG_LIBS} Qt6::Test)
    add_test(NAME "${room}.${name}" COMMAND ${target})
    set(env "QT_QPA_PLATFORM=offscreen" "NUVA_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            "NUVA_BUILD_DIR=${CMAKE_BINARY_DIR}" "QTWEBENGINE_DISABLE_SANDBOX=1")
    set_tests_properties("${room}.${name}" PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
  endforeach()
endfunction()
