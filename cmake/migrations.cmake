# Embeds src/db/migrations/NNN_*.sql, in file-name order, as the migration list.
file(GLOB CORVANTA_MIGRATION_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/db/migrations/*.sql)
list(SORT CORVANTA_MIGRATION_FILES)
set(CORVANTA_MIGRATIONS_CPP ${CMAKE_BINARY_DIR}/generated/migrations_embedded.cpp)
add_custom_command(
  OUTPUT ${CORVANTA_MIGRATIONS_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${CORVANTA_MIGRATIONS_CPP}
          "-DFILES=${CORVANTA_MIGRATION_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_migrations.cmake
  DEPENDS ${CORVANTA_MIGRATION_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_migrations.cmake
  COMMENT "Embedding ${CMAKE_SOURCE_DIR}/src/db/migrations"
  VERBATIM)
