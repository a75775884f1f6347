#pragma once
// The one policy by which Markdown from Modrinth (a project body, a version
// changelog) becomes HTML the window may show: CommonMark with tables,
// strikethrough and task lists, then an allow-list walk over the parsed
// HTML. Scripts and styles go with their content; event attributes and
// links to anything but http, https and mailto go; links get
// rel="noopener noreferrer".
#include <string>
#include <string_view>

namespace ov::catalog {

std::string sanitize_description_html(std::string_view markdown);

}  // namespace ov::catalog
