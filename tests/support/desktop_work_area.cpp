#include "support/desktop_work_area.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ov::test {

// The properties a window manager sets on the root: a window that names it
// (toolkits believe the rest only then), the hints it supports, and the area.
DesktopWorkArea::DesktopWorkArea(const std::string& display, long x, long y, long width, long height)
    : connection_(XOpenDisplay(display.c_str())) {
  auto* x11 = static_cast<Display*>(connection_);
  if (!x11) return;
  const Window root = DefaultRootWindow(x11);
  const Window check = XCreateSimpleWindow(x11, root, 0, 0, 1, 1, 0, 0, 0);
  Atom workarea = XInternAtom(x11, "_NET_WORKAREA", False);
  auto set = [&](Window on, const char* name, Atom type, const void* data, int count) {
    XChangeProperty(x11, on, XInternAtom(x11, name, False), type, 32, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
  };
  set(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1);
  set(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1);
  set(root, "_NET_SUPPORTED", XA_ATOM, &workarea, 1);
  const long desktop = 0, area[] = {x, y, width, height};
  set(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &desktop, 1);
  set(root, "_NET_WORKAREA", XA_CARDINAL, area, 4);
  XSync(x11, False);
}

DesktopWorkArea::~DesktopWorkArea() {
  if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
}

}  // namespace ov::test
