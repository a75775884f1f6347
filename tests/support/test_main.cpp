#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
  // Writing to a dead child must fail with EPIPE, as in the application.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
