# Embeds the built-in data files of src/db/seed as texts, one function each:
# src/db/seed/state_tax_2026.json -> corvanta::db::seed_state_tax_2026().
set(CORVANTA_SEED_FILES ${CMAKE_SOURCE_DIR}/src/db/seed/state_tax_2026.json
    ${CMAKE_SOURCE_DIR}/src/db/seed/federal_payroll.json)
set(CORVANTA_SEED_CPP ${CMAKE_BINARY_DIR}/generated/seed_embedded.cpp)
add_custom_command(
  OUTPUT ${CORVANTA_SEED_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${CORVANTA_SEED_CPP}
          "-DFILES=${CORVANTA_SEED_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_seed.cmake
  DEPENDS ${CORVANTA_SEED_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_seed.cmake
  COMMENT "Embedding ${CMAKE_SOURCE_DIR}/src/db/seed"
  VERBATIM)
