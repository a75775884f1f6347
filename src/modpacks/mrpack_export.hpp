#pragma once
// A local server's enabled add-ons written as a .mrpack: a jar Modrinth
// knows by its SHA-512 becomes a download entry, any other travels inside
// the pack under overrides/.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/files.hpp"

namespace ov {
class App;
}

namespace ov::modpacks {

// SHA-512 (lower case) -> download address, for the digests Modrinth knows;
// an empty map when it cannot be asked.
using HashUrls = std::function<std::map<std::string, std::string>(const std::vector<std::string>& sha512s)>;

// The number of enabled add-ons found. Blocking.
Result<size_t> build_mrpack_export(App& app, const std::string& id, const std::string& target, const HashUrls& lookup);

// The pack written to a path chosen in the window's save dialog.
Result<size_t> export_mrpack_to(App& app, const std::string& id, const std::string& target, const HashUrls& lookup);

// The pack built into a private temporary file in uploads, read back and
// handed over; the file is gone afterwards whatever happened.
Result<Handed> export_mrpack_handed(App& app, const std::string& id, const HashUrls& lookup);

}  // namespace ov::modpacks
