#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
  // Writing to a dead child must fail with EPIPE, as in the application.
  std::signal(SIGPIPE, SIG_IGN);
  // Sealed secrets must never reach the keyring of whoever runs the tests:
  // without a session bus their key lives in the test's own data folder.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
