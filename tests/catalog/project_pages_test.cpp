// A Modrinth project's page and version list, from a loopback stand-in for
// the API: defaults for missing keys, the members asked for separately, the
// body cleaned, and versions marked by whether they fit the server.
#include <gtest/gtest.h>

#include "catalog/project_pages.hpp"
#include "modpacks/modpack_fixtures.hpp"
#include "support/modrinth_fake.hpp"

namespace ov {
namespace {

using namespace test;
using catalog::list_addon_versions;
using catalog::modrinth_project_detail;

class ProjectPages : public TempHomeTest {
 protected:
  void route(const std::string& path, const std::string& body, int status = 200) {
    // The handler copies body and status because it runs on a later request, when the arguments of
    // this call are gone.
    fake.https.route(path, [body, status](Exchange& e) { e.respond(status, body, {{"Content-Type", "application/json"}}); });
  }
  ModrinthFake fake;
};

TEST_F(ProjectPages, ADetailCleansTheBodyAndStandsWithoutItsMembers) {
  // The project is asked for as "my proj", so the route matches only if the client escapes the
  // space as %20.
  route("/v2/project/my%20proj", Json{{"body", "Hi <script>steal()</script>[x](javascript:alert(1))"},
                                      {"icon_url", ""},
                                      {"source_url", ""},
                                      {"license", {{"id", ""}}},
                                      {"gallery", Json::array({Json{{"url", "https://i/1.png"}, {"featured", "true"}},
                                                               Json{{"title", "no url"}}})},
                                      {"downloads", -3}}
                                     .dump());
  // The members come from a request of their own; its failure leaves the team empty and the rest
  // of the detail intact.
  route("/v2/project/my%20proj/members", "{}", 404);
  auto d = modrinth_project_detail("my proj");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->projectId, "my proj");
  EXPECT_EQ(d->title, "이름 없음");
  EXPECT_EQ(d->bodyHtml.find("script"), std::string::npos) << d->bodyHtml;
  EXPECT_EQ(d->bodyHtml.find("javascript"), std::string::npos) << d->bodyHtml;
  // Empty and missing are told apart by field: an empty icon becomes no value, an empty source
  // link stays an empty string, and the issues link, absent from the reply, has no value.
  EXPECT_EQ(d->iconUrl, std::nullopt);
  EXPECT_EQ(d->sourceUrl, "");
  EXPECT_EQ(d->license, "");
  EXPECT_EQ(d->issuesUrl, std::nullopt);
  // The count is unsigned, so -3 must become 0 and not wrap round to a huge number.
  EXPECT_EQ(d->downloads, 0u);
  // The gallery entry without a url is dropped, and the string "true" does not count as the
  // boolean.
  ASSERT_EQ(d->gallery.size(), 1u);
  EXPECT_FALSE(d->gallery[0].featured);
  // The reply has neither a project type nor a slug, so the link falls back to "mod" and to the id
  // as it was asked for, unescaped.
  EXPECT_EQ(d->pageUrl, "https://modrinth.com/mod/my proj");
  EXPECT_TRUE(d->team.empty());
}

TEST_F(ProjectPages, MembersAreNamedInOrder) {
  route("/v2/project/p1", R"({"title": "P", "slug": "pee", "project_type": "modpack"})");
  // The middle entry has no user and is skipped without ending the list.
  route("/v2/project/p1/members",
        R"([{"user": {"username": "a"}}, {"role": "x"}, {"user": {"username": "b"}}])");
  auto d = modrinth_project_detail("p1");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->team, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d->pageUrl, "https://modrinth.com/modpack/pee");
  route("/v2/project/gone", "{}", 404);
  // Unlike a failed members request, a 404 for the project itself fails the whole call, and the
  // error carries the status.
  EXPECT_TRUE(modrinth_project_detail("gone").error().find("404") != std::string::npos);
}

TEST_F(ProjectPages, VersionsFitByGameVersionAndLoader) {
  ServerInstance fabric = addon_server(home() / "servers", "f1", "Fabric", "1.21.1");
  ServerInstance vanilla = addon_server(home() / "servers", "v1", "Vanilla", "1.21.1");
  route("/v2/project/p2/version", Json::array({
      Json{{"id", "a"}, {"version_number", "2"}, {"game_versions", {"1.21", "1.21.1"}}, {"loaders", {"fabric", "quilt"}},
           {"changelog", "  "}},
      Json{{"id", "b"}, {"game_versions", Json::array({"1.21"})}, {"loaders", Json::array({"fabric"})},
           {"changelog", "<script>x</script>\n\n**new**"}},
      Json{{"version_number", "no id"}},
  }).dump());
  auto rows = list_addon_versions(fabric.id, "p2", "mod");
  ASSERT_TRUE(rows) << rows.error();
  // Three versions were sent; the one without an id is left out.
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_TRUE((*rows)[0].fits);
  // A changelog of blanks counts as none, in the plain and in the HTML field alike.
  EXPECT_EQ((*rows)[0].changelog, std::nullopt);
  EXPECT_EQ((*rows)[0].changelogHtml, std::nullopt);
  // The loader matches, but this version lists 1.21 and the server runs 1.21.1: the game version
  // must be listed exactly, not just share its beginning.
  EXPECT_FALSE((*rows)[1].fits);
  EXPECT_EQ((*rows)[1].name, "이름 없음");
  // The first newline is what remains around the removed script.
  EXPECT_EQ((*rows)[1].changelogHtml, "\n<p><strong>new</strong></p>\n");
  // Counted before the refused call, so that the last check shows the refusal came without a
  // request to the API.
  size_t asked = fake.https.requests().size();
  EXPECT_EQ(list_addon_versions(vanilla.id, "p2", "mod").error(), "이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.");
  EXPECT_EQ(fake.https.requests().size(), asked);
}

}  // namespace
}  // namespace ov
