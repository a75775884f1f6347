#pragma once
// pumpkin.toml, a Pumpkin server's settings file. Edits are spliced into the
// file's own text, so comments, blank lines, key order and the written form
// of every untouched value come back out as they were; the file is replaced
// through a temporary file and a rename.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/inputs.hpp"
#include "records/properties.hpp"

namespace ov::cores {

inline constexpr std::string_view kPumpkinToml = "pumpkin.toml";

// The text of the file with its parse. Keys are dotted paths from the top
// ("networking.java.address").
class PumpkinToml {
 public:
  PumpkinToml(PumpkinToml&&) noexcept;
  PumpkinToml& operator=(PumpkinToml&&) noexcept;
  ~PumpkinToml();

  // A text that does not parse gives "pumpkin.toml 형식이 맞지 않아요: " + why.
  static Result<PumpkinToml> parse(std::string text);
  const std::string& text() const;

  // Replaces a value, keeping the type of the one it replaces.
  Result<> set(std::string_view key, std::string_view value);
  // The text of a string value; none when missing or of another type.
  std::optional<std::string> string_at(std::string_view key) const;
  std::optional<bool> bool_at(std::string_view key) const;
  // A top-level key set to this value text (already TOML), inserted among
  // the top-level keys when missing.
  Result<> put_top_level(std::string_view name, std::string_view toml_value);
  // Removes a top-level key's whole line.
  void remove_top_level(std::string_view name);
  // Grants a permission to a plugin under [plugins.overrides.<plugin>].
  Result<> grant_plugin_permission(std::string_view plugin, std::string_view permission);

  // Every value row in document order.
  std::vector<PropertyInfo> rows() const;

 private:
  struct Impl;
  explicit PumpkinToml(std::unique_ptr<Impl> impl);
  Result<> reparse();
  std::unique_ptr<Impl> impl_;
};

Result<PumpkinToml> load_pumpkin_toml(const std::filesystem::path& folder);
Result<> save_pumpkin_toml(const std::filesystem::path& folder, const PumpkinToml& doc);

// The rows of the file; none when there is no file.
Result<std::vector<PropertyInfo>> read_pumpkin_properties(const std::filesystem::path& folder);
// Every entry applied in memory first; the file is written once, and only
// when every entry fitted.
Result<> write_pumpkin_properties(const std::filesystem::path& folder, const std::vector<PropertyEntry>& entries);

// The world folder name; "world" whenever it cannot be read safely.
std::string pumpkin_level_name(const std::filesystem::path& folder);
// The port of networking.java.address.
std::optional<uint16_t> pumpkin_port(const std::filesystem::path& folder);
// Writes the port into networking.java.address, keeping its host. A folder
// without the file is left alone.
Result<> set_pumpkin_port(const std::filesystem::path& folder, uint16_t port);
// Points the server at an icon file, or drops the icon setting.
Result<> set_pumpkin_favicon(const std::filesystem::path& folder, const std::optional<std::string>& icon);

}  // namespace ov::cores
