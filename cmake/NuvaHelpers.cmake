# Shared build helpers: one static library per room, its tests registered in
# one loop, and the precompiled headers each kind of room shares.

set(NUVA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The headers nearly every unit of a kind of room includes, compiled once per
# library instead of once per source file.
set(NUVA_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QString>
                  <QStringList> <QVariant> <functional> <memory> <vector>)
set(NUVA_PCH_WIDGETS ${NUVA_PCH_CORE} <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout>
                     <QLabel> <QLineEdit> <QMenu> <QPushButton> <QToolBar> <QVBoxLayout> <QWidget>)
set(NUVA_PCH_WEB ${NUVA_PCH_WIDGETS} <QWebEnginePage> <QWebEngineProfile> <QWebEngineView>)

# nuva_add_room(<room> [PCH CORE|WIDGETS|WEB] [PUBLIC <targets>...] [PRIVATE <targets>...])
# Builds every .cpp of the calling folder (not of its subfolders, which are
# rooms of their own) into the static library nuva_<room>. Its headers are
# reachable by whoever links it; the PUBLIC targets are what its headers
# need, the PRIVATE ones what only its sources use, so that a room cannot
# include a header of a room it does not state.
function(nuva_add_room room)
  cmake_parse_arguments(ARG "" "PCH" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(nuva_${room} STATIC ${sources})
  target_include_directories(nuva_${room} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_options(nuva_${room} PRIVATE ${NUVA_WARNINGS})
  target_link_libraries(nuva_${room} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(NOT ARG_PCH)
    set(ARG_PCH CORE)
  endif()
  target_precompile_headers(nuva_${room} PRIVATE ${NUVA_PCH_${ARG_PCH}})
endfunction()

# nuva_add_tests(<room> LIBS <targets>... [PCH CORE|WIDGETS|WEB] [TIMEOUT <seconds>])
# The fixtures of the calling folder (support/*.cpp) are built once into the
# library nuva_test_<room>, which also carries the precompiled headers; every
# tst_*.cpp becomes one Qt Test executable on top of it and one CTest test
# named <room>.<file>. Tests run on the offscreen platform with the browser
# sandbox off (needed as root).
function(nuva_add_tests room)
  cmake_parse_arguments(ARG "" "TIMEOUT;PCH" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_PCH)
    set(ARG_PCH WIDGETS)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp"
                                      "${CMAKE_CURRENT_SOURCE_DIR}/support/*.h")
  set(fixtures nuva_test_${room})
  set(anchor "${CMAKE_CURRENT_BINARY_DIR}/${fixtures}_anchor.cpp")
  if(NOT EXISTS "${anchor}")
    file(WRITE "${anchor}" "// Gives the fixture library a source where the room has no fixtures.\n")
  endif()
  add_library(${fixtures} STATIC "${anchor}" ${support})
  target_include_directories(${fixtures} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/support")
  target_compile_options(${fixtures} PRIVATE ${NUVA_WARNINGS})
  target_link_libraries(${fixtures} PUBLIC nuva_testcommon ${ARG_LIBS} Qt6::Test)
  target_precompile_headers(${fixtures} PRIVATE ${NUVA_PCH_${ARG_PCH}} <QTest> <QSignalSpy>)
  foreach(src ${tests})
    get_filename_component(name "${src}" NAME_WE)
    set(target "${room}_${name}")
    add_executable(${target} "${src}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_options(${target} PRIVATE ${NUVA_WARNINGS})
    target_link_libraries(${target} PRIVATE ${fixtures})
    target_precompile_headers(${target} REUSE_FROM ${fixtures})
    add_test(NAME "${room}.${name}" COMMAND ${target})
    set(env "QT_QPA_PLATFORM=offscreen" "NUVA_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            "NUVA_BUILD_DIR=${CMAKE_BINARY_DIR}" "QTWEBENGINE_DISABLE_SANDBOX=1")
    set_tests_properties("${room}.${name}" PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
  endforeach()
endfunction()
