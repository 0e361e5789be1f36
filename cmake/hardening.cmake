# The hardening Debian's dpkg-buildflags gives a package (hardening=+all),
# in every build of ours: the stack protector in each function with an
# array or a local whose address is taken; glibc's checked string, memory
# and formatted-output calls (_FORTIFY_SOURCE, which needs the optimiser's
# object sizes, so only where optimising); probes of every large stack
# frame; control-flow protection; relocations read-only and bound at start;
# format strings that cannot be a variable. Position-independent programs
# are the compiler's default. The programs read files and answers from
# outside; the reader children (tools/*_reader.cpp) read nothing else.
#
# A package build brings its own: debhelper configures with
# -DCMAKE_BUILD_TYPE=None and dpkg-buildflags' CFLAGS and CXXFLAGS (each
# with CPPFLAGS added) and LDFLAGS in the environment, which CMake takes as
# CMAKE_<LANG>_FLAGS and CMAKE_EXE_LINKER_FLAGS. Options added here come after those on each
# command line and would win, so under build type None nothing is added and
# the package's flags alone decide. Nor in the sanitized, fuzz and
# ThreadSanitizer builds, which are never shipped: their runtimes check the
# very calls that fortify turns into checked ones of glibc's, which escape
# them.
#
# Included by the top CMakeLists.txt before any target. Sets
# CORVANTA_HARDENED (whether this build is hardened) and
# CORVANTA_HARDENING_CHECK (the options the install test gives
# hardening-check on a hardened build: what it cannot find in this one).
option(CORVANTA_HARDENING "Harden as dpkg-buildflags does (never under CMAKE_BUILD_TYPE=None, a package build)" ON)
set(CORVANTA_HARDENED OFF)
set(CORVANTA_HARDENING_CHECK "")
if(CORVANTA_HARDENING AND NOT CMAKE_BUILD_TYPE STREQUAL "None"
   AND NOT (CORVANTA_SANITIZE OR CORVANTA_BUILD_FUZZ OR CORVANTA_TSAN))
  set(CORVANTA_HARDENED ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
    add_compile_options(-fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    add_compile_options(-mbranch-protection=standard)
  endif()
  # -U first: a compiler that defines it already would warn of a redefinition.
  # A target that turns optimising off (-O0: the tests, a build step) gets
  # no checks, and glibc 2.36 says nothing of it.
  set(optimising_configs Release RelWithDebInfo MinSizeRel)
  list(JOIN optimising_configs "," configs)
  add_compile_options("$<$<CONFIG:${configs}>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  if(NOT CMAKE_BUILD_TYPE IN_LIST optimising_configs)
    list(APPEND CORVANTA_HARDENING_CHECK --nofortify)
  endif()
  # A program is marked as protected only when everything it links is, and
  # Debian 12's C library start files (Scrt1.o, crti.o) are not: there no
  # program is, however it was compiled.
  foreach(start Scrt1.o crti.o)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=${start} OUTPUT_VARIABLE start_file
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_READELF} -n ${start_file} OUTPUT_VARIABLE notes ERROR_QUIET)
    if(NOT notes MATCHES "x86 feature: IBT, SHSTK" AND NOT --nocfprotection IN_LIST CORVANTA_HARDENING_CHECK)
      list(APPEND CORVANTA_HARDENING_CHECK --nocfprotection)
    endif()
  endforeach()
endif()
