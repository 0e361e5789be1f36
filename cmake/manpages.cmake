# A manual page for each program a user starts, made from its own --help at
# build time by help2man, and installed in share/man/man1. help2man finds
# the synopsis in lines that start "Usage:" and go on "  or:"; the programs
# write "usage:" and line their further forms up beneath it, so help2man
# runs each through a small script that marks them so. The data folder the
# help names is the default one, as any user reads it: "~", not the
# builder's home. Included by the top CMakeLists.txt once the programs are
# defined.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man not found: no manual pages are made or installed")
  return()
endif()
set(CORVANTA_MAN_NAMES
  corvanta "A small business accounting application"
  corvanta-call "call one command of the Corvanta back end from a shell"
  corvanta-serve "serve Corvanta to a browser on 127.0.0.1")
set(CORVANTA_MAN_PAGES)
while(CORVANTA_MAN_NAMES)
  list(POP_FRONT CORVANTA_MAN_NAMES program name)
  set(help ${CMAKE_BINARY_DIR}/man/help/${program})
  file(GENERATE OUTPUT ${help}
    CONTENT "#!/bin/sh\n\"$<TARGET_FILE:${program}>\" \"$@\" | sed -e '1s/^usage: /Usage: /' -e 's/^       \\(${program} \\)/   or: \\1/'\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env --unset=APPDATA --unset=XDG_DATA_HOME HOME=~
            ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION} --name=${name} --output=${page} ${help}
    DEPENDS ${program} ${help}
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND CORVANTA_MAN_PAGES ${page})
endwhile()
add_custom_target(corvanta_man_pages ALL DEPENDS ${CORVANTA_MAN_PAGES})
install(FILES ${CORVANTA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
