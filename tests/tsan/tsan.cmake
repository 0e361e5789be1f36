# The dispatcher's and the database lock's tests under ThreadSanitizer
# (scripts/test-tsan.sh builds and runs them in build-tsan/). Only the
# sources those tests need: the whole library under TSan would take several
# times as long to build for no more threads. Included by the top
# CMakeLists.txt, not added as a folder: the migrations file generated there
# is built only for targets of that folder.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The ThreadSanitizer tests need clang (scripts/test-tsan.sh uses clang++-19)")
endif()
find_package(GTest REQUIRED)

set(SRC ${CMAKE_SOURCE_DIR}/src)
add_executable(corvanta_tsan_tests
  ${CMAKE_SOURCE_DIR}/tests/unit/core/dispatch_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/core/executor_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/db/db_connection_test.cpp
  ${SRC}/core/dispatch.cpp ${SRC}/core/executor.cpp ${SRC}/core/error.cpp ${SRC}/core/json_read.cpp ${SRC}/core/json_text.cpp
  ${SRC}/core/json_args.cpp ${SRC}/core/json_write.cpp ${SRC}/core/utf8.cpp
  ${SRC}/db/connection.cpp ${SRC}/db/collation.cpp ${SRC}/db/file_layer.cpp ${SRC}/db/migrations.cpp
  ${SRC}/db/transaction.cpp
  ${CORVANTA_MIGRATIONS_CPP} ${CORVANTA_DERIVED_CPP})
target_include_directories(corvanta_tsan_tests PRIVATE ${SRC} ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(corvanta_tsan_tests PRIVATE
  SQLite::SQLite3 nlohmann_json::nlohmann_json fmt::fmt Threads::Threads GTest::gtest GTest::gtest_main GTest::gmock)
