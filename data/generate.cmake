# Makes the default database of the program folder from the seeds: the
# engine database in program/DB and, when there is none yet, an empty
# project table in program/Projects.
add_executable(nuvadbgen "${CMAKE_SOURCE_DIR}/tools/dbgen/nuvadbgen.cpp")
set_target_properties(nuvadbgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
target_link_libraries(nuvadbgen PRIVATE nuva_data)

file(GLOB seed_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/*")
set(stamp "${CMAKE_BINARY_DIR}/default_database.stamp")
add_custom_command(
  OUTPUT "${stamp}"
  COMMAND nuvadbgen "${CMAKE_CURRENT_SOURCE_DIR}/seeds" "${NUVA_PROGRAM_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
  DEPENDS ${seed_files}
  COMMENT "Making the default database from the seeds"
  VERBATIM)
add_custom_target(default_database ALL DEPENDS "${stamp}")
# Only changed seeds remake the database (a rebuilt tool alone does not, so a
# build keeps what was done in its program folder).
add_dependencies(default_database nuvadbgen)
