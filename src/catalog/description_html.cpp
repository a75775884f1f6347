/*
 * Turns Markdown into HTML in two passes. cmark renders it with raw HTML left in, then Gumbo
 * parses that text into a tree and a recursive walk writes fresh markup holding only listed
 * elements and attributes. Output text comes from the tree and never from the source tags, so
 * broken or unclosed input still ends as balanced markup. The walk asks the tables below for each
 * name, and they hold lower-case names only, so names are lowered before the lookup.
 */
#include "catalog/description_html.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/text.hpp"

namespace ov::catalog {

namespace {

constexpr std::array<std::string_view, 75> kAllowedElements = {
    "a",      "abbr",   "acronym", "area",   "article", "aside",  "b",      "bdi",        "bdo",   "blockquote",
    "br",     "caption", "center", "cite",   "code",    "col",    "colgroup", "data",     "dd",    "del",
    "details", "dfn",   "div",     "dl",     "dt",      "em",     "figcaption", "figure", "footer", "h1",
    "h2",     "h3",     "h4",      "h5",     "h6",      "header", "hgroup", "hr",         "i",     "img",
    "ins",    "kbd",    "li",      "map",    "mark",    "nav",    "ol",     "p",          "pre",   "q",
    "rp",     "rt",     "rtc",     "ruby",   "s",       "samp",   "small",  "span",       "strike", "strong",
    "sub",    "summary", "sup",    "table",  "tbody",   "td",     "th",     "thead",      "time",  "tr",
    "tt",     "u",      "ul",      "var",    "wbr"};

constexpr std::array<std::string_view, 6> kVoidElements = {"area", "br", "col", "hr", "img", "wbr"};

// `names` only views its strings. The rows are brace-initialised at namespace scope, which keeps
// those lists alive as long as the table.
struct ElementAttributes {
  std::string_view element;
  std::initializer_list<std::string_view> names;
};

const ElementAttributes kElementAttributes[] = {
    {"a", {"href", "hreflang"}},
    {"bdo", {"dir"}},
    {"blockquote", {"cite"}},
    {"col", {"align", "char", "charoff", "span"}},
    {"colgroup", {"align", "char", "charoff", "span"}},
    {"del", {"cite", "datetime"}},
    {"ins", {"cite", "datetime"}},
    {"hr", {"align", "size", "width"}},
    {"img", {"align", "alt", "height", "src", "title", "width"}},
    {"ol", {"start"}},
    {"q", {"cite"}},
    {"table", {"align", "char", "charoff", "summary"}},
    {"tbody", {"align", "char", "charoff"}},
    {"tfoot", {"align", "char", "charoff"}},
    {"thead", {"align", "char", "charoff"}},
    {"tr", {"align", "char", "charoff"}},
    {"td", {"align", "char", "charoff", "colspan", "headers", "rowspan"}},
    {"th", {"align", "char", "charoff", "colspan", "headers", "rowspan", "scope"}},
    {"details", {"open"}},
};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Three attributes pass on every element; the others need the element's own row, and an element
// without a row gets nothing more. So `colspan` passes on `td` but not on `p`, and `onclick`
// passes nowhere. The first matching row decides, so an element needs a single row.
bool attribute_allowed(std::string_view element, std::string_view attribute) {
  if (attribute == "lang" || attribute == "title" || attribute == "align") return true;
  for (const ElementAttributes& row : kElementAttributes)
    if (row.element == element)
      return std::find(row.names.begin(), row.names.end(), attribute) != row.names.end();
  return false;
}

// An attribute added to the tables that holds a URL must be added here too, or its scheme goes
// unchecked.
bool is_url_attribute(std::string_view attribute) {
  return attribute == "href" || attribute == "src" || attribute == "cite";
}

// A URL keeps its attribute when it has no scheme (a relative link) or one
// of http, https and mailto. Tabs and line breaks are dropped first, as
// browsers drop them, so "java\tscript:" is still seen as a scheme.
bool url_allowed(std::string_view url) {
  std::string cleaned;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  size_t start = cleaned.find_first_not_of(std::string_view("\0 \x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                                             "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c"
                                                             "\x1d\x1e\x1f", 32));
  // Nothing is left to hold a scheme, so an empty URL counts as relative.
  if (start == std::string::npos) return true;
  std::string_view rest = std::string_view(cleaned).substr(start);
  size_t colon = rest.find(':');
  size_t ends = rest.find_first_of("/?#");
  // A colon after the first `/`, `?` or `#` belongs to the path, query or fragment: in `a/b:c` the
  // slash is at 1 and the colon at 3, so the URL is relative.
  if (colon == std::string_view::npos || (ends != std::string_view::npos && ends < colon)) return true;
  std::string scheme = ascii_lower(rest.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Gumbo has already decoded entities, so text must be escaped again: a source `&lt;b&gt;` arrives
// as `<b>` and would otherwise become a tag. Quotes matter only inside attributes, which the walk
// always writes in double quotes; a single quote can therefore stay.
void escape_into(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += c;
        break;
      default: out += c;
    }
  }
}

// Gumbo has no name for an unknown tag, so it is cut from the source text: `<Foo x=1>` is narrowed
// to `Foo` and lowered to `foo`. That text is a view into the parsed buffer, which must still be
// alive here.
std::string element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);
  return ascii_lower(std::string_view(original.data, original.length));
}

void walk(const GumboNode* node, std::string& out);

void walk_children(const GumboVector& children, std::string& out) {
  for (unsigned i = 0; i < children.length; ++i) walk(static_cast<const GumboNode*>(children.data[i]), out);
}

void walk(const GumboNode* node, std::string& out) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      escape_into(out, node->v.text.text, false);
      return;
    case GUMBO_NODE_COMMENT:
      return;
    case GUMBO_NODE_DOCUMENT:
      walk_children(node->v.document.children, out);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      break;
  }
  const GumboElement& element = node->v.element;
  // These two must go before the list lookup: an unlisted element loses only its tags, so their
  // code would come out as visible text.
  if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE) return;
  std::string name = element_name(element);
  // Unwrapped, not removed: `<form><b>x</b></form>` gives `<b>x</b>`. The same branch sheds the
  // html, head and body elements the parser adds.
  if (!listed(kAllowedElements, name)) {
    walk_children(element.children, out);
    return;
  }
  out += '<';
  out += name;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    std::string key = ascii_lower(attribute->name);
    if (!attribute_allowed(name, key)) continue;
    // Only the attribute goes. `[x](ftp:y)` keeps its text and becomes an `a` with no `href`.
    if (is_url_attribute(key) && !url_allowed(attribute->value)) continue;
    out += ' ';
    out += key;
    out += "=\"";
    escape_into(out, attribute->value, true);
    out += '"';
  }
  // `rel` is not in the row for `a`, so one in the source was skipped above and this stays the
  // only one.
  if (name == "a") out += " rel=\"noopener noreferrer\"";
  out += '>';
  // Void elements have no end tag, and a browser would read `</br>` as a second break.
  if (listed(kVoidElements, name)) return;
  walk_children(element.children, out);
  out += "</";
  out += name;
  out += '>';
}

std::string render_markdown(std::string_view markdown) {
  // Extensions are found by name only once registered, so this comes before the lookup below.
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_UNSAFE),
                                                                     &cmark_parser_free);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()),
                                                                   &cmark_node_free);
  // raw HTML is kept here: the walk below is what cleans it
  char* html = cmark_render_html(document.get(), CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser.get()));
  std::string out = html ? html : "";
  // The buffer came from cmark's allocator and goes back to it, after the copy into `out`.
  cmark_get_default_mem_allocator()->free(html);
  return out;
}

}  // namespace

std::string sanitize_description_html(std::string_view markdown) {
  if (trim(markdown).empty()) return {};
  // Declared before `parsed` so that it outlives the tree, whose nodes point into this text.
  std::string html = render_markdown(markdown);
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
      [](GumboOutput* output) { gumbo_destroy_output(&kGumboDefaultOptions, output); });
  std::string out;
  // the parser wraps the fragment in html and body, which are not kept
  walk(parsed->root, out);
  return out;
}

}  // namespace ov::catalog
