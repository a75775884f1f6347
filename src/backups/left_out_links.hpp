#pragma once
// What a backup left out, said to the user. A backup never follows a link
// (it could lead anywhere) nor leaves the server folder, so a world or a
// plugin folder reached through a link, and a world the server opens
// outside its folder (level-name=../A/world), are not in the archive, and
// the user must hear it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov {

struct LeftOutLink {
  std::string path;     // beneath the server folder; for a world outside it, its name as the server reads it
  std::string target;   // where the link leads, as it says it; empty for a world outside
  bool world = false;   // a world folder itself, or a link on the way to one
  bool outside = false; // a world folder outside the server folder, no link
};

// The worlds the server opens outside its folder (each that is a folder
// there), then, of the paths a backup left out (beneath the server folder),
// the links, those of a world first, each with where it leads. Only looked
// at, as the walk did: nothing a link leads to is opened.
std::vector<LeftOutLink> left_out_links(const std::filesystem::path& server_folder,
                                        const std::vector<std::string>& left_out);

// The sentence that tells them; none for none. One that left out a world
// says so first.
std::optional<std::string> left_out_links_notice(const std::vector<LeftOutLink>& links);

}  // namespace ov
