#pragma once
// What the panel area gives the shared commands at start: the files of a
// panel server (files/instance_files.hpp) and its measured figures.
namespace ov::panel {

void provide_panel_place();

}  // namespace ov::panel
