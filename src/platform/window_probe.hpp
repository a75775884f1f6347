#pragma once
// What tests need to see and do to the window that the page cannot: the
// toolkit's own view of it, and the actions of a window manager.
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "platform/window.hpp"

namespace ov::platform {

struct WindowFacts {
  std::string title;
  bool decorated = true;
  bool resizable = false;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  bool maximized = false;
};

// Reads the facts on the main thread and hands them to `done` there. Any thread.
void read_window_facts(Window& window, std::function<void(WindowFacts)> done);

// The colour shown at a point of the window, as 0xRRGGBB read back from the
// display (so it proves that the page was painted); -1 when unreadable.
void read_window_pixel(Window& window, int x, int y, std::function<void(long)> done);

// Asks for a new inner size, as a user dragging the frame would. Any thread.
void request_window_size(Window& window, int width, int height);

// Asks the window to close, as a window manager's close button does. Any thread.
void request_window_close(Window& window);

// Delivers a key press to the window as the keyboard would, named as an
// accelerator such as "<Alt>F4". Any thread.
void press_window_key(Window& window, std::string accelerator);

// The open dialog's chosen filter: its label, and whether each file name
// passes it (empty without a dialog or a filter). Any thread.
void read_dialog_filter(Window& window, std::vector<std::string> names,
                        std::function<void(std::string, std::vector<bool>)> done);

// Closes the open or save dialog as if the user chose these paths (nullopt:
// cancelled). Any thread.
void answer_open_dialog(Window& window, std::optional<std::vector<std::string>> chosen);

}  // namespace ov::platform
