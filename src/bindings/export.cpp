/*
 * Writes a TypeScript module that mirrors the command registry: one client method per command, two
 * lists of restricted commands and a type for each record those commands use. bindings_text walks
 * the registry first to let the Generator mark every record reachable from arguments and results,
 * then walks it again to print the methods. The record types come last and depend on the marks of
 * the first walk, so a command skipped there would leave its types undefined. export_bindings puts
 * the text in a file and turns a failure into a Result.
 */
#include "bindings/export.hpp"

#include <map>

#include "commands/registry.hpp"
#include "core/atomic_file.hpp"
#include "core/fault.hpp"

namespace ov {
namespace {

constexpr std::string_view kBindingsHeader =
    "// 만들어지는 파일입니다 — 손으로 고치지 마세요. `npm run bindings:check`가 이 파일이 "
    "백엔드와 같은지 지켜요.\n"
    "// Written by `ostrivelkane --export-bindings`.\n";

// Writes nothing for an empty doc. The loop runs while start <= size, so a doc ending in a newline
// gets one more bare " *" line.
void doc_comment(std::string& out, std::string_view doc, std::string_view indent) {
  if (doc.empty()) return;
  out += indent;
  out += "/**\n";
  size_t start = 0;
  while (start <= doc.size()) {
    size_t end = doc.find('\n', start);
    if (end == std::string_view::npos) end = doc.size();
    std::string line(doc.substr(start, end - start));
    // a doc must never close the comment early
    for (size_t at; (at = line.find("*/")) != std::string::npos;) line.replace(at, 2, "*\\/");
    out += indent;
    out += line.empty() ? " *" : " * " + line;
    out += '\n';
    start = end + 1;
  }
  out += indent;
  out += " */\n";
}

// A named list of the client methods whose rows pass `keep`.
void name_list(std::string& out, std::string_view doc, std::string_view name, bool (*keep)(const CommandInfo&)) {
  out += "/** " + std::string(doc) + " */\n";
  out += "export const " + std::string(name) + ": readonly (keyof typeof commands)[] = [\n";
  for (const CommandInfo& cmd : command_registry().all())
    if (keep(cmd)) out += "  \"" + camel_case(cmd.name) + "\",\n";
  out += "];\n";
}

// Which way a record travels: into a command (an argument), out of it (a
// result or inside one), or both. Keys a reader may miss are optional only
// in records that are never read back by the front end.
struct Usage {
  bool in = false;
  bool out = false;
};

class Generator {
 public:
  // First pass: every record reachable from a command, with its ways.
  void reach(const json::TypeInfo& t, bool in) {
    switch (t.shape) {
      case json::Shape::Optional:
      case json::Shape::List:
      case json::Shape::Map: reach(t.inner(), in); return;
      case json::Shape::Record: {
        const json::RecordInfo& info = t.record();
        Reached& entry = records_[std::string(info.name)];
        bool& flag = in ? entry.use.in : entry.use.out;
        // The flag is set before the fields are visited, so a record that contains itself ends the
        // recursion here. Each direction has its own flag: a record already seen as an argument is
        // walked again as a result, so that its nested records get the second mark too.
        if (flag) return;
        flag = true;
        // Only a pointer is kept, so the record's description must outlive the Generator.
        entry.info = &info;
        for (const auto& field : info.fields) reach(field.type(), in);
        return;
      }
      default: return;
    }
  }

  // Gives the type as it is written at a place of use. A record yields just its name, so it must
  // also have been passed through reach for its definition to be printed.
  std::string type_of(const json::TypeInfo& t) {
    switch (t.shape) {
      case json::Shape::Bool: return "boolean";
      case json::Shape::Unsigned:
      case json::Shape::Signed:
      case json::Shape::Float: return "number";
      case json::Shape::String: return "string";
      case json::Shape::Value: return "JsonValue";
      case json::Shape::Optional: return type_of(t.inner()) + " | null";
      case json::Shape::List: {
        std::string inner = type_of(t.inner());
        // In TypeScript [] binds tighter than |, so a list of optional strings must be "(string |
        // null)[]"; without the brackets only null would be the array. A space in the inner text
        // is the sign of a compound type.
        return (inner.find(' ') != std::string::npos ? "(" + inner + ")" : inner) + "[]";
      }
      case json::Shape::Map: return "{ [key in string]: " + type_of(t.inner()) + " }";
      case json::Shape::Enum: {
        std::string out;
        for (auto word : t.words) {
          if (!out.empty()) out += " | ";
          out += "\"" + std::string(word) + "\"";
        }
        return out;
      }
      case json::Shape::Record: return std::string(t.record().name);
    }
    return "unknown";
  }

  void fields(std::string& out, const json::RecordInfo& info, bool input_only) {
    for (const auto& field : info.fields) {
      const json::TypeInfo& type = field.type();
      // The inner record's keys are written straight into the outer type. input_only is handed
      // down unchanged, so the outer record's use decides which keys are optional, not the inner
      // one's.
      if (field.flags & json::kFlatten) {
        fields(out, type.record(), input_only);
        continue;
      }
      doc_comment(out, field.doc, "  ");
      std::string key(field.key);
      if ((field.flags & json::kSkipIfAbsent) && type.shape == json::Shape::Optional) {
        out += "  " + key + "?: " + type_of(type.inner()) + ";\n";  // left out, never null
        continue;
      }
      // A non-required number field becomes "key?: number" in a record that is only sent, and
      // "key: number" once the record also comes back in some result.
      bool may_be_missing = input_only && field.presence != json::Presence::Required;
      out += "  " + key + (may_be_missing ? "?: " : ": ") + type_of(type) + ";\n";
    }
  }

  std::string records() {
    std::string out;
    for (const auto& [name, entry] : records_) {
      const json::RecordInfo* info = entry.info;
      const Usage& use = entry.use;
      out += "\n";
      doc_comment(out, info->doc, "");
      out += "export type " + name + " = {\n";
      fields(out, *info, use.in && !use.out);
      out += "};\n";
    }
    return out;
  }

 private:
  struct Reached {
    const json::RecordInfo* info = nullptr;
    Usage use;
  };
  // Ordered by name, so the types are printed in the same order however the commands that reach
  // them are arranged.
  std::map<std::string, Reached> records_;
};

}  // namespace

std::string bindings_text() {
  Generator gen;
  std::string out(kBindingsHeader);
  out += "\nimport { call } from \"./bridge\";\n\n";
  out += "export type JsonValue = null | boolean | number | string | JsonValue[] | { [key in string]: JsonValue };\n\n";
  // Arguments travel in and results out. This loop must finish before gen.records() is called,
  // because a later command can still change whether a record counts as input only.
  for (const CommandInfo& cmd : command_registry().all()) {
    for (const ArgInfo& arg : cmd.args) gen.reach(arg.type(), true);
    if (cmd.result) gen.reach(cmd.result(), false);
  }
  out += "export const commands = {\n";
  for (const CommandInfo& cmd : command_registry().all()) {
    doc_comment(out, cmd.doc, "  ");
    std::string params, keys;
    for (const ArgInfo& arg : cmd.args) {
      if (!params.empty()) params += ", ";
      params += arg.key + ": " + gen.type_of(arg.type());
      if (!keys.empty()) keys += ", ";
      keys += arg.key;
    }
    // no_return wins over a declared result; a command with neither is typed as null.
    std::string result = cmd.no_return ? "void" : cmd.result ? gen.type_of(cmd.result()) : "null";
    out += "  " + camel_case(cmd.name) + "(" + params + "): Promise<" + result + "> {\n";
    // The method has the camel-case name, but the call sends cmd.name as registered. Arguments go
    // as a shorthand object, so each parameter name is also the key that is sent: "{ a, b }". With
    // no arguments the object is left out.
    out += "    return call(\"" + std::string(cmd.name) + "\"" + (keys.empty() ? "" : ", { " + keys + " }") + ");\n";
    out += "  },\n";
  }
  out += "};\n\n";
  // what a browser's screens offer only to an administrator, and never
  name_list(out, "The commands that the web API runs only for administrators.", "adminCommands",
            [](const CommandInfo& cmd) { return cmd.executor && cmd.web == WebList::Admin; });
  out += "\n";
  name_list(out, "The commands that only the window runs: the web API refuses them to every browser.",
            "windowOnlyCommands", [](const CommandInfo& cmd) { return !on_web_lists(cmd); });
  out += gen.records();
  return out;
}

Result<> export_bindings(const std::string& path) {
  // Starts out as a failure, so if the guarded body stops before its last assignment, the caller
  // still gets an error and not an empty success.
  Result<> result = fail("바인딩을 뽑다 멈췄어요.");
  run_guarded([&] {
    auto written = write_file_atomically(path, bindings_text());
    result = written ? Result<>{} : fail(written.error());
  });
  return result;
}

}  // namespace ov
