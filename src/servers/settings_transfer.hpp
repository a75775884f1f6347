#pragma once
// Carrying the server list and the bookmarks to another installation as one
// JSON document. Neither command touches server folders, settings.json, web
// accounts or any SSH or panel secret.
#include <string>

#include "core/result.hpp"
#include "json/record.hpp"
#include "records/settings.hpp"

namespace ov {

inline constexpr std::string_view kSettingsExportKind = "ostrivelkane-settings";

// Writes {"bookmarks", "exportedAt", "instances", "kind", "version"} (every
// object's keys sorted) to a file whose name ends in ".json"; gives the
// number of servers written.
Result<usize> export_settings(std::string target);

// Registers the file's local servers whose folder exists here and whose id
// and folder are not registered yet, then adds the bookmarks with new ids.
// An imported server never starts by itself and carries no trusted start
// file hash; a start command or JVM arguments that fail their checks are
// cleared. Servers of SSH hosts and panels are skipped.
Result<ImportSummary> import_settings(std::string source);

}  // namespace ov
