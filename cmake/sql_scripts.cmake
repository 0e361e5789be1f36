# Embeds the *.sql files of a folder under src/db, in file-name order, as
# the list that corvanta::db::FUNCTION() gives; the generated source's path
# goes into OUT_VAR.
function(corvanta_embed_sql folder function out_var)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/db/${folder}/*.sql)
  list(SORT files)
  set(out ${CMAKE_BINARY_DIR}/generated/${folder}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFUNCTION=${function} -DFROM=src/db/${folder}
            "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_sql.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_sql.cmake
    COMMENT "Embedding ${CMAKE_SOURCE_DIR}/src/db/${folder}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# The migration steps, NNN_*.sql.
corvanta_embed_sql(migrations migration_scripts CORVANTA_MIGRATIONS_CPP)
# The derived objects made at every open, NNN_*.sql.
corvanta_embed_sql(derived derived_scripts CORVANTA_DERIVED_CPP)
