#pragma once
// The staging folder for files that browsers send: "uploads" in the app data
// folder, one stamp folder ("<ms since epoch>-<pid>") per upload. Commands
// take these files back by their reference "<stamp>/<name>", never by a path
// of their own choosing.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov::files {

// Where the folder is; nothing is created.
Result<std::filesystem::path> uploads_path();
// The same, created when missing.
Result<std::filesystem::path> uploads_folder();

// The stored name of a client's file name: its last component (after "/" or
// "\"), without * / : < > ? \ | " and NUL; "upload" when nothing is left to
// name a file, "." and ".." included.
std::string upload_file_name(std::string_view client_name);

// The path for a new upload, its stamp folder already made. Nothing is
// written and an existing file is not looked for.
Result<std::filesystem::path> new_upload_path(std::string_view client_name);

// Decodes standard Base64 (padding required) into a new upload.
Result<std::filesystem::path> store_upload(std::string_view client_name, std::string_view base64);

// "<stamp>/<name>" of a file in the uploads folder; empty when it lies elsewhere.
std::string upload_reference(const std::filesystem::path& file);

// The stored file of a reference, or the text to show.
Result<std::filesystem::path> find_upload(std::string_view reference);

// Whether a path given from outside names a file inside the uploads folder:
// whole components compared after resolving links, so neither "uploads_x"
// nor a link out of the folder passes.
bool is_inside_uploads(const std::filesystem::path& path);

// Empties the uploads folder. At start-up nothing can still be waiting for
// what an earlier run kept there (a previewed modpack that was never imported).
void clear_uploads();

// Removes a used upload and then its stamp folder when that is empty.
void remove_file_and_parent(const std::filesystem::path& file);

// Command: keeps a file sent inside the arguments and answers its full path.
Result<std::string> stash_upload(std::string name, std::string data);

}  // namespace ov::files
