# The test support libraries: the engine farm, scripted dialogs and temporary
# program folders (nuva_testcommon), and the data module started on a
# temporary program folder (nuva_testdata). Included by the tests and by the
# benchmarks, whichever comes first; the second inclusion adds nothing.
if(NOT TARGET nuva_testcommon)
  set(_nuva_tests "${CMAKE_SOURCE_DIR}/tests")
  file(GLOB common_sources CONFIGURE_DEPENDS "${_nuva_tests}/common/*.cpp" "${_nuva_tests}/common/*.h")
  add_library(nuva_testcommon STATIC ${common_sources})
  target_include_directories(nuva_testcommon PUBLIC "${_nuva_tests}/common")
  target_link_libraries(nuva_testcommon PUBLIC nuva_platform Qt6::Test Qt6::Network Qt6::Widgets ZLIB::ZLIB)

  file(GLOB datasupport_sources CONFIGURE_DEPENDS "${_nuva_tests}/datasupport/*.cpp"
                                                  "${_nuva_tests}/datasupport/*.h")
  add_library(nuva_testdata STATIC ${datasupport_sources})
  target_include_directories(nuva_testdata PUBLIC "${_nuva_tests}/datasupport")
  target_link_libraries(nuva_testdata PUBLIC nuva_testcommon nuva_data SQLite::SQLite3)
endif()
