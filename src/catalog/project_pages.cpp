/*
 * Builds a project's page and its version list from Modrinth's JSON answers. Both commands do
 * their requests on a network worker and return the first error that matters to them. The page
 * needs the project answer and treats the members answer as optional, while the version list first
 * looks up the server it is to be compared with. Markdown from either answer goes through
 * sanitize_description_html before it lands in a record.
 */
#include "catalog/project_pages.hpp"

#include <nlohmann/json.hpp>

#include "addons/modrinth_client.hpp"
#include "catalog/description_html.hpp"
#include "core/addon_target.hpp"
#include "core/http_client.hpp"
#include "core/workers.hpp"
#include "records/reply_fields.hpp"
#include "servers/instance_store.hpp"

namespace ov::catalog {

namespace {

Result<http::Client> page_client() { return http::http_client_with_timeout(30); }

std::optional<std::string> present_text(const json::Value& object, std::string_view key) {
  return reply::text(object, key);
}

}  // namespace

// Makes no request and cannot fail: a missing field takes a default or stays empty, so a sparse
// answer still gives a page. The id is the one asked for, not one read from the answer.
ProjectDetail project_detail_of(const std::string& project_id, const json::Value& project, const json::Value& members) {
  ProjectDetail d;
  d.projectId = project_id;
  d.title = reply::text(project, "title").value_or("이름 없음");
  d.description = reply::text(project, "description").value_or("");
  d.bodyHtml = sanitize_description_html(reply::text(project, "body").value_or(""));
  d.iconUrl = reply::non_empty_text(project, "icon_url");
  // A missing or non-array gallery leaves the list empty, and an item that yields no row is
  // skipped without failing the page.
  if (const json::Value* gallery = reply::find(project, "gallery"); gallery && gallery->is_array())
    for (const json::Value& item : *gallery)
      if (auto row = modrinth_gallery_item(item)) d.gallery.push_back(std::move(*row));
  d.categories = reply::texts(project, "categories");
  d.loaders = reply::texts(project, "loaders");
  d.gameVersions = reply::texts(project, "game_versions");
  d.downloads = reply::count(project, "downloads").value_or(0);
  d.followers = reply::count(project, "followers").value_or(0);
  d.published = reply::text(project, "published").value_or("");
  d.updated = reply::text(project, "updated").value_or("");
  if (const json::Value* license = reply::find(project, "license")) d.license = reply::text(*license, "id");
  d.sourceUrl = present_text(project, "source_url");
  d.issuesUrl = present_text(project, "issues_url");
  d.wikiUrl = present_text(project, "wiki_url");
  d.discordUrl = present_text(project, "discord_url");
  // The link needs both parts, so each has a fallback. With slug `abc` and no type the path is
  // `/mod/abc`; without a slug the project id takes its place.
  std::string slug = reply::text(project, "slug").value_or(project_id);
  std::string type = reply::text(project, "project_type").value_or("mod");
  d.pageUrl = std::string(kModrinthSite) + "/" + type + "/" + slug;
  // Null members, as after a failed request, are no array and leave the team empty.
  if (members.is_array())
    for (const json::Value& member : members)
      if (const json::Value* user = reply::find(member, "user"))
        if (auto name = reply::text(*user, "username")) d.team.push_back(std::move(*name));
  d.clientSide = reply::text(project, "client_side").value_or("");
  d.serverSide = reply::text(project, "server_side").value_or("");
  return d;
}

Result<ProjectDetail> modrinth_project_detail(std::string project_id) {
  // The lambda borrows `project_id` by reference, so it must have finished before this function
  // returns.
  return run_on_network_worker([&]() -> Result<ProjectDetail> {
    auto client = page_client();
    if (!client) return fail(client.error());
    std::string base = "/v2/project/" + addons::url_segment(project_id);
    auto project = addons::modrinth_get(*client, base, "프로젝트 정보를 가져올 수 없어요: ");
    if (!project) return fail(project.error());
    // the page stands without its members
    auto members = addons::modrinth_get(*client, base + "/members", "");
    return project_detail_of(project_id, *project, members ? *members : json::Value());
  });
}

Result<std::vector<AddonVersion>> list_addon_versions(std::string id, std::string project_id, std::string) {
  // The server and its loader are settled before any request, so an unknown server fails without
  // touching the network.
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string loader;
  // Quilt gets its loader name here and never reaches addon_target_for_core; for other cores a
  // failed lookup there ends the command.
  if (server->core == "Quilt") {
    loader = "quilt";
  } else {
    auto target = addon_target_for_core(server->core);
    if (!target) return fail(target.error());
    loader = target->loader;
  }
  return run_on_network_worker([&]() -> Result<std::vector<AddonVersion>> {
    auto client = page_client();
    if (!client) return fail(client.error());
    auto answer = addons::modrinth_get(*client, "/v2/project/" + addons::url_segment(project_id) + "/version",
                                       "버전 목록을 가져올 수 없어요: ");
    if (!answer) return fail(answer.error());
    std::vector<AddonVersion> rows;
    // An answer that is not a list counts as no versions, not as an error.
    if (!answer->is_array()) return rows;
    // Rows keep the order of the answer. The server's version and loader go along for the
    // comparison, and the cleaner is passed in as a callback for Markdown.
    for (const json::Value& version : *answer)
      if (auto row = modrinth_addon_version(version, server->version, loader,
                                            [](std::string_view markdown) { return sanitize_description_html(markdown); }))
        rows.push_back(std::move(*row));
    return rows;
  });
}

}  // namespace ov::catalog
