# What the reader programs (tools/pdf_reader.cpp, tools/xls_reader.cpp) are
# built from, apart from the rest of the back end: a reader reads files from
# outside, so it links only the libraries its reading needs (poppler or
# FreeXL, fmt), never the books' (SQLite, curl, OpenSSL, libharu), and
# starts on every file without loading them. The back end links the same
# small libraries, so each of these sources is compiled once.
# Included by the top CMakeLists.txt after the library's sources are listed:
# these leave that list.
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)

# Standard input read whole, and the child processes the PDF text is read in.
set(CORVANTA_CHILD_IO_SOURCES ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp
  ${CMAKE_SOURCE_DIR}/src/services/common/child_process.cpp)
add_library(corvanta_child_io STATIC ${CORVANTA_CHILD_IO_SOURCES})
add_library(corvanta_pdf_text STATIC ${CMAKE_SOURCE_DIR}/src/services/common/pdf_text.cpp)
target_link_libraries(corvanta_pdf_text PUBLIC corvanta_child_io fmt::fmt PkgConfig::POPPLER_CPP)
add_library(corvanta_xls_sheet STATIC ${CMAKE_SOURCE_DIR}/src/services/payroll_tax/sheet_range.cpp)
target_link_libraries(corvanta_xls_sheet PUBLIC corvanta_child_io fmt::fmt PkgConfig::FREEXL)
foreach(lib corvanta_child_io corvanta_pdf_text corvanta_xls_sheet)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # Parsers of outside input: the fuzz targets reach them.
  target_compile_options(${lib} PRIVATE ${CORVANTA_FUZZ_COVERAGE})
  get_target_property(sources ${lib} SOURCES)
  list(REMOVE_ITEM CORVANTA_LIB_SOURCES ${sources})
endforeach()
# What each reader program links (tools/CMakeLists.txt).
set(CORVANTA_PDF_READER_LIB corvanta_pdf_text)
set(CORVANTA_XLS_READER_LIB corvanta_xls_sheet)
