# The derived scripts' templates (tools/sql_template.hpp), expanded by a
# tool of the build so that what is embedded is plain SQL.
add_library(corvanta_sql_template STATIC ${CMAKE_SOURCE_DIR}/tools/sql_template.cpp)
target_include_directories(corvanta_sql_template PUBLIC ${CMAKE_SOURCE_DIR}/tools)
add_executable(corvanta-expand-sql ${CMAKE_SOURCE_DIR}/tools/expand_sql.cpp)
target_link_libraries(corvanta-expand-sql PRIVATE corvanta_sql_template)

# Embeds the *.sql files of a folder under src/db, in file-name order, as
# the list that corvanta::db::FUNCTION() gives; the generated source's path
# goes into OUT_VAR. With EXPAND, each file is embedded as its template
# expands.
function(corvanta_embed_sql folder function out_var)
  cmake_parse_arguments(PARSE_ARGV 3 arg "EXPAND" "" "")
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/db/${folder}/*.sql)
  list(SORT files)
  if(arg_EXPAND)
    set(expanded)
    foreach(f IN LISTS files)
      get_filename_component(name ${f} NAME)
      set(e ${CMAKE_BINARY_DIR}/generated/${folder}/${name})
      add_custom_command(
        OUTPUT ${e}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/${folder}
        COMMAND corvanta-expand-sql ${f} ${e}
        DEPENDS ${f} corvanta-expand-sql
        COMMENT "Expanding src/db/${folder}/${name}"
        VERBATIM)
      list(APPEND expanded ${e})
    endforeach()
    set(files ${expanded})
  endif()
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

# The migration steps, NNN_*.sql, as they stand: an applied step's text never changes.
corvanta_embed_sql(migrations migration_scripts CORVANTA_MIGRATIONS_CPP)
# The derived objects made at every open, NNN_*.sql.
corvanta_embed_sql(derived derived_scripts CORVANTA_DERIVED_CPP EXPAND)
