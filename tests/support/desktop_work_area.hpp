#pragma once
// What a desktop's window manager tells programs of the screen it leaves them
// (its panels taken off), played on an X server of a test's own for as long
// as this lives. Xlib stays in its own file: its macros (None, Status, Bool)
// would break every header after it.
#include <string>

namespace ov::test {

class DesktopWorkArea {
 public:
  DesktopWorkArea(const std::string& display, long x, long y, long width, long height);
  ~DesktopWorkArea();
  DesktopWorkArea(const DesktopWorkArea&) = delete;
  DesktopWorkArea& operator=(const DesktopWorkArea&) = delete;
  // Whether the display was reached and the area told.
  bool held() const { return connection_ != nullptr; }

 private:
  void* connection_;
};

}  // namespace ov::test
