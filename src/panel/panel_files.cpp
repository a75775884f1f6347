// File listing, reading, writing, downloads, uploads, renames, deletions and
// folders of a panel server.
#include <map>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "core/part_file.hpp"
#include "core/random_token.hpp"
#include "panel/panel_api.hpp"
#include "panel/panel_rules.hpp"

namespace ov::panel {
namespace {

constexpr std::string_view kFileListUnreadable = "패널이 준 파일 목록을 읽을 수 없어요.";
constexpr std::string_view kTooBigToOpen = "이 파일은 너무 커서 앱에서 열 수 없어요(4MB 넘음).";
constexpr std::string_view kNoDownloadAddress = "패널이 내려받기 주소를 주지 않았어요.";
constexpr std::string_view kNoUploadAddress = "패널이 올릴 주소를 주지 않았어요.";
constexpr std::string_view kDaemonUnreachable = "데몬에서 파일을 받지 못했어요: ";
constexpr std::string_view kCutOff = "받다가 끊겼어요: ";
constexpr std::string_view kCannotCreatePart = "받을 파일을 만들 수 없어요: ";
constexpr std::string_view kCannotMoveReceived = "받은 파일을 옮길 수 없어요: ";
constexpr std::string_view kUploadUnsent = "데몬에 올리지 못했어요: ";
constexpr uint64_t kReadLimit = 4 * 1024 * 1024;
constexpr size_t kDownloadChunk = 256 * 1024;

std::string daemon_refusal(uint16_t status) { return "데몬이 파일을 주지 않았어요 (" + status_words(status) + ")."; }

FileRow panel_file_row(const json::Value& attributes) {
  FileRow row;
  if (!attributes.is_object()) return row;
  if (auto name = attributes.find("name"); name != attributes.end() && name->is_string())
    row.name = name->get<std::string>();
  if (auto is_file = attributes.find("is_file"); is_file != attributes.end() && is_file->is_boolean())
    row.directory = !is_file->get<bool>();
  if (auto size = attributes.find("size"); size != attributes.end() && size->is_number_unsigned())
    row.sizeBytes = size->get<uint64_t>();
  if (auto modified = attributes.find("modified_at"); modified != attributes.end())
    row.modifiedAt = rfc3339_seconds(&*modified);
  return row;
}

std::string strip_leading_slashes(std::string text) {
  size_t first = text.find_first_not_of('/');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The multipart framing of the one "files" part; the file name is escaped as
// browsers do, so it cannot end the header.
std::string quoted_part_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

// The daemon's answer for a file, through the transfer client: a file near
// its cap may take longer than one 20-second request allows.
Result<http::Response> open_daemon_download(const Api& api, const ServerRef& ref, std::string_view path) {
  auto url = api.download_url(ref, path);
  if (!url) return fail(url.error());
  auto client = panel_transfer_client();
  if (!client) return fail(client.error());
  auto response = client->get(*url);
  if (!response) return fail(std::string(kDaemonUnreachable) + describe_request_error(response.error()));
  if (response->status() < 200 || response->status() > 299) return fail(daemon_refusal(response->status()));
  return std::move(*response);
}

}  // namespace

Result<std::vector<FileRow>> Api::list_files(const ServerRef& ref, std::string_view folder) const {
  auto directory = normalize_panel_path(folder);
  if (!directory) return fail(directory.error());
  auto text = call("GET", client_server_path(ref, "/files/list"), {{"directory", *directory}}, RequestBody::none());
  if (!text) return fail(text.error());
  json::Value answer = json::Value::parse(*text, nullptr, false);
  if (answer.is_discarded()) return fail(std::string(kFileListUnreadable));
  std::vector<FileRow> rows;
  if (!answer.is_object()) return rows;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) return rows;
  for (const json::Value& element : *data) {
    if (!element.is_object() || !element.contains("attributes")) continue;
    FileRow row = panel_file_row(element["attributes"]);
    if (!row.name.empty()) rows.push_back(std::move(row));
  }
  sort_file_rows(rows);
  return rows;
}

Result<ItemKind> list_panel_dir_if_present(const Api& api, const ServerRef& ref, std::string_view path) {
  auto item = normalize_panel_item_path(path);
  if (!item) return fail(item.error());
  auto rows = api.list_files(ref, item->first);
  if (!rows) {
    if (rows.error().find("(404") != std::string::npos) return ItemKind::Absent;
    return fail(rows.error());
  }
  for (const FileRow& row : *rows)
    if (row.name == item->second) return row.directory ? ItemKind::Folder : ItemKind::File;
  return ItemKind::Absent;
}

Result<std::string> Api::read_file(const ServerRef& ref, std::string_view path) const {
  auto file = normalize_panel_path(path);
  if (!file) return fail(file.error());
  auto text = call("GET", client_server_path(ref, "/files/contents"), {{"file", *file}}, RequestBody::none());
  if (!text) return fail(text.error());
  if (text->size() > kReadLimit) return fail(std::string(kTooBigToOpen));
  return text;
}

Result<> Api::write_file(const ServerRef& ref, std::string_view path, std::string content) const {
  auto file = normalize_panel_path(path);
  if (!file) return fail(file.error());
  auto sent = call("POST", client_server_path(ref, "/files/write"), {{"file", *file}},
                   RequestBody::text(std::move(content)));
  if (!sent) return fail(sent.error());
  return {};
}

Result<std::string> Api::download_url(const ServerRef& ref, std::string_view path) const {
  auto file = normalize_panel_path(path);
  if (!file) return fail(file.error());
  auto text = call("GET", client_server_path(ref, "/files/download"), {{"file", *file}}, RequestBody::none());
  if (!text) return fail(text.error());
  json::Value answer = json::Value::parse(*text, nullptr, false);
  if (answer.is_discarded()) return fail(std::string(kNoDownloadAddress));
  json::Value::json_pointer where("/attributes/url");
  if (!answer.contains(where) || !answer.at(where).is_string()) return fail(std::string(kNoDownloadAddress));
  return answer.at(where).get<std::string>();
}

Result<std::string> Api::download_file(const ServerRef& ref, std::string_view path, uint64_t cap) const {
  auto response = open_daemon_download(*this, ref, path);
  if (!response) return fail(response.error());
  std::string bytes;
  std::string piece(kDownloadChunk, '\0');
  for (;;) {
    auto got = response->read(piece);
    if (!got) return fail(std::string(kCutOff) + describe_request_error(got.error()));
    if (*got == 0) return bytes;
    bytes.append(piece.data(), *got);
    if (bytes.size() > cap) return fail("파일이 너무 커요(" + std::to_string(cap / 1048576) + "MB 넘음).");
  }
}

Result<> Api::download_to_path(const ServerRef& ref, std::string_view path, const std::string& target,
                               const DownloadProgress& progress) const {
  auto response = open_daemon_download(*this, ref, path);
  if (!response) return fail(response.error());
  uint64_t stated = response->content_length().value_or(0);
  auto part = PartFile::create_beside(target);
  if (!part) return fail(std::string(kCannotCreatePart) + part.error());
  std::string piece(kDownloadChunk, '\0');
  uint64_t received = 0;
  for (;;) {
    auto got = response->read(piece);
    if (!got) return fail(std::string(kCutOff) + describe_request_error(got.error()));
    if (*got == 0) break;
    if (auto written = part->write(std::string_view(piece.data(), *got)); !written) return fail(written.error());
    received += *got;
    if (progress) progress(received, stated);
  }
  if (auto kept = part->keep(target); !kept) return fail(std::string(kCannotMoveReceived) + kept.error());
  return {};
}

Result<> Api::upload_file(const ServerRef& ref, std::string_view folder, std::string_view name,
                          std::string_view bytes) const {
  size_t at = 0;
  return upload_stream(ref, folder, name, bytes.size(), [&](char* into, size_t capacity) -> Result<size_t> {
    size_t take = std::min(capacity, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, take);
    at += take;
    return take;
  });
}

Result<> Api::upload_stream(const ServerRef& ref, std::string_view folder, std::string_view name, uint64_t size,
                            const UploadSource& source) const {
  auto directory = normalize_panel_path(folder);
  if (!directory) return fail(directory.error());
  auto answer = parse_json("GET", client_server_path(ref, "/files/upload"));
  if (!answer) return fail(answer.error());
  json::Value::json_pointer where("/attributes/url");
  if (!answer->contains(where) || !answer->at(where).is_string()) return fail(std::string(kNoUploadAddress));
  std::string signed_url = answer->at(where).get<std::string>();
  auto client = panel_transfer_client();
  if (!client) return fail(client.error());

  std::string boundary = "----ostrivelkane" + random_token(16);
  std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" +
                     quoted_part_name(name) + "\"\r\n\r\n";
  std::string tail = "\r\n--" + boundary + "--\r\n";
  // header, then the file's bytes from the source, then the closing line
  size_t head_at = 0, tail_at = 0;
  uint64_t from_source = 0;
  std::optional<std::string> source_error;
  http::Request request;
  request.method = "POST";
  size_t cut = signed_url.find('#');
  std::string without_fragment = signed_url.substr(0, cut);
  std::string encoded = form_encode(*directory);
  request.url = without_fragment + (without_fragment.find('?') == std::string::npos ? "?" : "&") +
                "directory=" + encoded;
  request.headers.push_back({"Content-Type", "multipart/form-data; boundary=" + boundary});
  request.body_size = head.size() + size + tail.size();
  request.body_source = [&](char* into, size_t capacity) -> long {
    if (head_at < head.size()) {
      size_t take = std::min(capacity, head.size() - head_at);
      std::memcpy(into, head.data() + head_at, take);
      head_at += take;
      return static_cast<long>(take);
    }
    if (from_source < size) {
      auto got = source(into, static_cast<size_t>(std::min<uint64_t>(capacity, size - from_source)));
      if (!got || *got == 0) {
        source_error = got ? std::string("파일이 읽는 중에 줄었어요.") : got.error();
        return -1;
      }
      from_source += *got;
      return static_cast<long>(*got);
    }
    size_t take = std::min(capacity, tail.size() - tail_at);
    std::memcpy(into, tail.data() + tail_at, take);
    tail_at += take;
    return static_cast<long>(take);
  };
  auto response = client->send(std::move(request));
  if (source_error) return fail(*source_error);
  if (!response) return fail(std::string(kUploadUnsent) + describe_request_error(response.error()));
  uint16_t status = response->status();
  if (status >= 200 && status <= 299) return {};
  auto body = response->text();
  std::string shown = cut_to_characters(to_utf8_lossy(body ? *body : std::string()), 160);
  return fail("데몬이 올린 파일을 받지 않았어요 (" + status_words(status) + ") " + shown);
}

Result<> Api::rename_file(const ServerRef& ref, std::string_view from, std::string_view to) const {
  auto old_path = normalize_panel_path(from);
  if (!old_path) return fail(old_path.error());
  auto new_path = normalize_panel_path(to);
  if (!new_path) return fail(new_path.error());
  json::Value entry = {{"from", strip_leading_slashes(*old_path)}, {"to", strip_leading_slashes(*new_path)}};
  auto answer = parse_json("PUT", client_server_path(ref, "/files/rename"),
                           RequestBody::json({{"root", "/"}, {"files", json::Value::array({entry})}}));
  if (!answer) return fail(answer.error());
  return {};
}

Result<> Api::delete_files(const ServerRef& ref, const std::vector<std::string>& paths) const {
  std::map<std::string, std::vector<std::string>> by_folder;
  for (const std::string& path : paths) {
    auto item = normalize_panel_item_path(path);
    if (!item) return fail(item.error());
    by_folder[item->first].push_back(item->second);
  }
  for (const auto& [folder, names] : by_folder) {
    auto answer = parse_json("POST", client_server_path(ref, "/files/delete"),
                             RequestBody::json({{"root", folder}, {"files", names}}));
    if (!answer) return fail(answer.error());
  }
  return {};
}

Result<> Api::create_folder(const ServerRef& ref, std::string_view folder, std::string_view name) const {
  auto root = normalize_panel_path(folder);
  if (!root) return fail(root.error());
  auto answer = parse_json("POST", client_server_path(ref, "/files/create-folder"),
                           RequestBody::json({{"root", *root}, {"name", name}}));
  if (!answer) return fail(answer.error());
  return {};
}

}  // namespace ov::panel
