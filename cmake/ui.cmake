# Builds the web UI with npm/Vite and embeds the result into the executable.
set(CORVANTA_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist CACHE PATH "Folder of the built UI to embed")
set(UI_DIR ${CMAKE_SOURCE_DIR}/ui)

if(CORVANTA_BUILD_UI)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  file(GLOB_RECURSE UI_SOURCES CONFIGURE_DEPENDS
    ${UI_DIR}/src/* ${UI_DIR}/public/*)
  list(APPEND UI_SOURCES ${UI_DIR}/index.html ${UI_DIR}/package.json
    ${UI_DIR}/vite.config.ts ${UI_DIR}/tsconfig.json)
  set(NPM_STAMP ${CMAKE_BINARY_DIR}/npm-ci.stamp)
  add_custom_command(
    OUTPUT ${NPM_STAMP}
    COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${NPM_STAMP}
    WORKING_DIRECTORY ${UI_DIR}
    DEPENDS ${UI_DIR}/package-lock.json
    COMMENT "npm ci (ui)"
    VERBATIM)
  # The record interfaces and command names come from the back end; the
  # tool rewrites a file only when its text changes, so the UI is rebuilt
  # only when they really change. They live in the build folder, never in
  # the sources: the UI's `@/generated` alias finds them through
  # CORVANTA_UI_GENERATED (vite and Vitest), and the type check through the
  # tsconfig written beside them, which points that alias there.
  set(CORVANTA_UI_GENERATED ${CMAKE_BINARY_DIR}/ui-generated)
  set(UI_GENERATED ${CORVANTA_UI_GENERATED}/records.ts ${CORVANTA_UI_GENERATED}/commands.ts)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/ui-generated-tsconfig.json.in
    ${CORVANTA_UI_GENERATED}/tsconfig.json @ONLY)
  add_custom_command(
    OUTPUT ${UI_GENERATED}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANTA_UI_GENERATED}
    COMMAND corvanta-gen-ui-types ${CORVANTA_UI_GENERATED}
    DEPENDS corvanta-gen-ui-types
    COMMENT "Generating the UI's record types and command names"
    VERBATIM)
  set(UI_ENV ${CMAKE_COMMAND} -E env CORVANTA_UI_GENERATED=${CORVANTA_UI_GENERATED})
  # Type errors (a record that drifted, a command name that is not
  # registered) fail the build.
  add_custom_command(
    OUTPUT ${CORVANTA_UI_DIST}/index.html
    COMMAND ${UI_ENV} ${NPM_EXECUTABLE} run --silent typecheck
    COMMAND ${UI_ENV} ${NPM_EXECUTABLE} exec -- vite build --logLevel warn --outDir ${CORVANTA_UI_DIST} --emptyOutDir
    WORKING_DIRECTORY ${UI_DIR}
    DEPENDS ${NPM_STAMP} ${UI_SOURCES} ${UI_GENERATED} ${CORVANTA_UI_GENERATED}/tsconfig.json
    COMMENT "Type-checking and building the web UI"
    VERBATIM)
  add_custom_target(corvanta_ui ALL DEPENDS ${CORVANTA_UI_DIST}/index.html)
  set(CORVANTA_UI_TARGET corvanta_ui)
  set(NPM_CI_STAMP ${NPM_STAMP})
endif()

add_executable(corvanta-embed-assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(corvanta-embed-assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(CORVANTA_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/assets_embedded.cpp)
# Without the UI build, whatever CORVANTA_UI_DIST holds (maybe nothing) is embedded.
set(CORVANTA_UI_EMBEDDED OFF)
set(UI_DIST_DEPENDS)
if(CORVANTA_BUILD_UI OR EXISTS ${CORVANTA_UI_DIST}/index.html)
  set(CORVANTA_UI_EMBEDDED ON)
  set(UI_DIST_DEPENDS ${CORVANTA_UI_DIST}/index.html)
endif()
add_custom_command(
  OUTPUT ${CORVANTA_ASSETS_CPP}
  COMMAND corvanta-embed-assets ${CORVANTA_UI_DIST} ${CORVANTA_ASSETS_CPP}
  DEPENDS corvanta-embed-assets ${UI_DIST_DEPENDS}
  COMMENT "Embedding the built UI"
  VERBATIM)
