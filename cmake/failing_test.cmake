# A test that fails, saying why: it stands in a build folder for tests that cannot run there
# (the tests not built, or no tmux for those on a real terminal), so that ctest does not read
# as a pass.
#   cmake "-Dwhy=TEXT" -P failing_test.cmake
message(FATAL_ERROR "${why}")
