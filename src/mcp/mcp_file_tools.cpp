// The five file tools: an agent need not know whether a file or folder is
// there already; deleting only ever moves to the server's trash.
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "mcp/mcp_dispatch.hpp"

namespace ov::mcp {
namespace {

// Strips forward slashes from the front only: "/config/a.yml" becomes "config/a.yml". A path made
// of nothing but slashes finds no other character and is erased whole, and delete_file_tool relies
// on that empty result to recognise the top folder.
std::string without_leading_slashes(std::string path) {
  size_t first = path.find_first_not_of('/');
  path.erase(0, first == std::string::npos ? path.size() : first);
  return path;
}

// Splits at both kinds of slash and drops blank pieces and ".", so "a//b\./c/" gives a, b, c.
// Spaces around a piece are trimmed too.
std::vector<std::string> folder_segments(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  // The bound is inclusive because `start` may equal the size after a trailing slash; substr
  // allows that position and the empty piece is dropped. The last round sets `start` to size + 1,
  // which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string piece = trim(path.substr(start, end - start));
    if (!piece.empty() && piece != ".") segments.push_back(std::move(piece));
    start = end + 1;
  }
  return segments;
}

// Joins the first `count` parts. Count 0 gives an empty string, which stands for the top of the
// server folder.
std::string join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

json::Value first_page(const std::string& id, const std::string& path) {
  return server_args(id, {{"limit", nullptr}, {"offset", nullptr}, {"path", path}});
}

// Whether the listing of `parent` shows a folder named exactly `name`.
bool folder_listed(const McpCall& call, const std::string& id, const std::string& parent, const std::string& name) {
  // A failed call or a reply of another shape counts as not listed, so the caller keeps the error
  // it already has.
  auto page = invoke_command(call, "browse_server_files", first_page(id, parent));
  if (!page || !page->is_object() || !page->contains("entries") || !(*page)["entries"].is_array()) return false;
  for (const json::Value& entry : (*page)["entries"]) {
    if (!entry.is_object()) continue;
    // The type matters as well as the name: a plain file called `name` must not pass for the
    // folder.
    auto n = entry.find("name");
    auto dir = entry.find("isDir");
    if (n != entry.end() && n->is_string() && *n == name && dir != entry.end() && dir->is_boolean() && dir->get<bool>())
      return true;
  }
  return false;
}

// Creates the path segment by segment; a folder already there is fine.
Result<std::string> ensure_server_folder(const McpCall& call, const std::string& id, std::string_view path) {
  // For "a/b/c" this creates a in "", then b in "a", then c in "a/b". Parents have to come first,
  // since each call names a single folder and the path it goes into.
  std::vector<std::string> segments = folder_segments(path);
  if (segments.empty()) return fail("`path` is empty.");
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string parent = join(segments, i);
    auto made = invoke_command(call, "create_server_folder",
                               server_args(id, {{"name", segments[i]}, {"path", parent}}));
    // Creation may fail merely because the folder exists, so the listing decides. If the folder is
    // not there either, the creation error is returned, and the folders made by earlier rounds
    // stay.
    if (!made && !folder_listed(call, id, parent, segments[i])) return fail(made.error());
  }
  return join(segments, segments.size());
}

Result<json::Value> save_text_file(const McpCall& call, const std::string& id, const std::string& path,
                                   const std::string& content) {
  return invoke_command(call, "save_editable_file", server_args(id, {{"content", content}, {"path", path}}));
}

}  // namespace

Result<json::Value> list_files_tool(const McpCall& call, const std::string& id, const json::Value& args) {
  return invoke_command(call, "browse_server_files", first_page(id, optional_text(args, "path").value_or("")));
}

Result<json::Value> read_file_tool(const McpCall& call, const std::string& id, const json::Value& args) {
  auto path = required_text(args, "path");
  if (!path) return fail(path.error());
  return invoke_command(call, "read_editable_file", server_args(id, {{"path", *path}}));
}

// Saves first and creates only when that fails, so an existing file takes one command. Both
// arguments are checked before any command runs, and an empty string is valid content.
Result<json::Value> write_file_tool(const McpCall& call, const std::string& id, const json::Value& args) {
  auto path = required_text(args, "path");
  if (!path) return fail(path.error());
  std::string p = without_leading_slashes(*path);
  auto content = args.is_object() ? args.find("content") : args.end();
  if (!args.is_object() || content == args.end() || !content->is_string()) return fail("`content` is required.");
  const std::string& text = content->get_ref<const std::string&>();

  auto saved = save_text_file(call, id, p, text);
  if (saved) return json::Value("Saved " + p + ".");
  // The file may not be there yet: make its folders and the file, then save.
  std::string first_error = saved.error();
  auto [parent_part, name_part] = split_last_slash(p);
  std::string parent(parent_part), name(name_part);
  // While folders or the file are being created, a failure reports the error of the first save.
  // Once the file has been created, the error of the second save is the one returned, and nothing
  // created is removed again.
  if (!parent.empty() && !ensure_server_folder(call, id, parent)) return fail(first_error);
  if (!invoke_command(call, "create_server_file", server_args(id, {{"name", name}, {"path", parent}})))
    return fail(first_error);
  auto again = save_text_file(call, id, p, text);
  if (!again) return fail(again.error());
  return json::Value("Created " + p + ".");
}

Result<json::Value> make_folder_tool(const McpCall& call, const std::string& id, const json::Value& args) {
  auto path = required_text(args, "path");
  if (!path) return fail(path.error());
  // The reply names the cleaned path, not the one given: "/world//a/" is reported as "world/a".
  auto made = ensure_server_folder(call, id, *path);
  if (!made) return fail(made.error());
  return json::Value("Folder " + *made + " is ready.");
}

Result<json::Value> delete_file_tool(const McpCall& call, const std::string& id, const json::Value& args) {
  auto path = required_text(args, "path");
  if (!path) return fail(path.error());
  std::string p = without_leading_slashes(*path);
  // Tested after the slashes are gone, so "/" and "//" are refused as well.
  if (p.empty()) return fail("Refusing to trash the whole server folder.");
  auto moved = invoke_command(call, "trash_server_path", server_args(id, {{"path", p}}));
  if (!moved) return fail(moved.error());
  return json::Value("Moved " + p + " to the server trash (restorable from the Files tab).");
}

}  // namespace ov::mcp
