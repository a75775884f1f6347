#pragma once
// A Modrinth project's page (texts, links, counts, gallery, members, the
// body as cleaned HTML) and every version it has published, marked by
// whether it fits a server.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "json/value.hpp"
#include "records/catalog.hpp"

namespace ov::catalog {

// The page from the project object and the members answer (null when that
// request failed).
ProjectDetail project_detail_of(const std::string& project_id, const json::Value& project, const json::Value& members);

// Commands.
Result<ProjectDetail> modrinth_project_detail(std::string project_id);
Result<std::vector<AddonVersion>> list_addon_versions(std::string id, std::string project_id, std::string project_type);

}  // namespace ov::catalog
