#pragma once
// The world folder a local server really opens: the level-name of its
// server.properties as the server reads that file (a Java properties file),
// taken from the server folder, where the server runs. A name in a subfolder
// (worlds/main), one leading out (../A/world) and one through a link all
// open where they lead.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

// The value of `key` as java.util.Properties.load reads `text`: lines ended
// by LF, CR or CRLF and joined where one ends in an odd run of backslashes,
// "#" and "!" comments, the key ending at the first unescaped "=", ":" or
// blank, escapes (\uXXXX, \t, \n, \r, \f; any other character stands for
// itself) in key and value, trailing blanks kept, the last pair of a key
// winning. None when the key is absent or the text does not load (a bad
// \u escape fails the whole load, as it fails the server's).
std::optional<std::string> java_property(std::string_view text, std::string_view key);

// A local server folder's server.properties as the server opens it: from
// the folder, a link in its place followed wherever it leads (the server
// follows it, to config/ or to a file other servers share), opened without
// blocking on what no file is, a regular file only, at most 4 MiB. None
// when nothing is there (nor a link leading to anything); else the error is
// the system's text. Every reader of a local server.properties goes
// through this one.
Result<std::optional<std::string>> read_server_properties_file(const std::filesystem::path& server_folder);

// The level-name as the server reads the bytes of its server.properties:
// as UTF-8, else as ISO-8859-1; "world" when the key is absent or empty.
std::string level_name_as_read(std::string_view properties);

// The same from the server.properties of a folder, as
// read_server_properties_file reads it ("world" when it cannot be read).
std::string folder_level_name(const std::filesystem::path& server_folder);
// The level a local server opens: Pumpkin's own setting for a Pumpkin
// server, else folder_level_name.
std::string opened_level_name(const ServerInstance& server);

// Whether the system could open a world of that name at all: not empty, no
// NUL (Java refuses the path) and not longer than a path may be.
bool openable_world_name(std::string_view name);

// The folders a level is kept in: the level itself, and beside it those
// where the Bukkit family keeps its nether and its end.
std::array<std::string, 3> level_dimension_folders(std::string_view level);

// Where a world of that name lies, seen from the server folder, looked at
// without following a link on the way unless to see whether it leads back
// into the folder:
enum class WorldLies {
  Nowhere,     // no folder there (missing, a file, a FIFO, an unopenable name)
  Beneath,     // a folder in the server folder, reached without a link
  BehindLink,  // reached through a link in the server folder that leads out of it
  Outside,     // a folder outside the server folder, by its name
};
struct WorldPlace {
  WorldLies lies = WorldLies::Nowhere;
  // Beneath: the link-free path beneath the folder (where a link or the
  // name leads back into it, the folder it leads to); BehindLink: the
  // link's path beneath it; Outside: the name as given
  std::string path;
};
WorldPlace where_world_lies(const std::filesystem::path& server_folder, std::string_view name);

// The world folder the player features read from: the one the server opens
// when it lies in the server folder (a link the user made there is read
// through, as it leads); none when the name leads out of the folder or can
// name no folder.
std::optional<std::filesystem::path> world_folder_in(const ServerInstance& server);

}  // namespace ov
