# The one test of a build folder configured without the tests (QUARL_TESTS off).
#   cmake -Dreason=TEXT -P tests_not_built.cmake
message(FATAL_ERROR "The tests are not built in this build folder: ${reason}.")
