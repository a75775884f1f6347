#pragma once

namespace ov {

// The program's start routine: the fault hook, the command line, the managed
// state, the window and its event loop, then shutdown. Returns the exit code.
int run_app(int argc, char** argv);

}  // namespace ov
