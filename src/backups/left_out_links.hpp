#pragma once
// The links a backup left out, said to the user. A backup never follows a
// link (it could lead anywhere), so a world or a plugin folder reached
// through one is not in the archive, and the user must hear it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov {

struct LeftOutLink {
  std::string path;    // beneath the server folder
  std::string target;  // where it leads, as the link says it
  bool world = false;  // the world, or something in it
};

// Of the paths a backup left out (beneath the server folder), the links,
// those of the world first, each with where it leads. Only looked at, as
// the walk did: nothing a link leads to is opened.
std::vector<LeftOutLink> left_out_links(const std::filesystem::path& server_folder,
                                        const std::vector<std::string>& left_out);

// The sentence that tells them; none for none. One that left out the
// world says so first.
std::optional<std::string> left_out_links_notice(const std::vector<LeftOutLink>& links);

}  // namespace ov
