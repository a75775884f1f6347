#include "bindings/export.hpp"

#include <pthread.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "commands/registry.hpp"
#include "core/atomic_file.hpp"
#include "core/fault.hpp"

namespace ov {
namespace {

constexpr std::string_view kHeader =
    "// 만들어지는 파일입니다 — 손으로 고치지 마세요. `npm run bindings:check`가 이 파일이 "
    "백엔드와 같은지 지켜요.\n"
    "// Written by `ostrivelkane --export-bindings`.\n";

std::string lower_camel(std::string_view snake) { return camel_case(snake); }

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

class Generator {
 public:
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
      case json::Shape::Record: {
        const json::RecordInfo& info = t.record();
        if (!records_.count(std::string(info.name))) {
          records_[std::string(info.name)] = &info;
          pending_.push_back(&info);
        }
        return std::string(info.name);
      }
    }
    return "unknown";
  }

  void fields(std::string& out, const json::RecordInfo& info) {
    for (const auto& field : info.fields) {
      const json::TypeInfo& type = field.type();
      if (field.flags & json::kFlatten) {
        fields(out, type.record());
        continue;
      }
      doc_comment(out, field.doc, "  ");
      bool may_be_missing = field.presence != json::Presence::Required ||
                            (field.flags & json::kSkipIfAbsent);
      out += "  " + std::string(field.key) + (may_be_missing ? "?: " : ": ") + type_of(type) + ";\n";
    }
  }

  std::string records() {
    // records reached by other records are found while writing; keep going
    std::map<std::string, std::string> written;
    while (!pending_.empty()) {
      const json::RecordInfo* info = pending_.back();
      pending_.pop_back();
      std::string text;
      doc_comment(text, info->doc, "");
      text += "export type " + std::string(info->name) + " = {\n";
      fields(text, *info);
      text += "};\n";
      written[std::string(info->name)] = text;
    }
    std::string out;
    for (const auto& [name, text] : written) out += "\n" + text;
    return out;
  }

 private:
  std::map<std::string, const json::RecordInfo*> records_;
  std::vector<const json::RecordInfo*> pending_;
};

}  // namespace

std::string bindings_text() {
  Generator gen;
  std::string out(kHeader);
  out += "\nimport { call } from \"./bridge\";\n\n";
  out += "export type JsonValue = null | boolean | number | string | JsonValue[] | { [key in string]: JsonValue };\n\n";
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
    std::string result = cmd.result ? gen.type_of(cmd.result()) : "null";
    out += "  " + lower_camel(cmd.name) + "(" + params + "): Promise<" + result + "> {\n";
    out += "    return call(\"" + std::string(cmd.name) + "\"" + (keys.empty() ? "" : ", { " + keys + " }") + ");\n";
    out += "  },\n";
  }
  out += "};\n";
  out += gen.records();
  return out;
}

Result<> export_bindings(const std::string& path) {
  // The generator recurses through nested records: give it room.
  Result<> result = fail("바인딩을 뽑다 멈췄어요.");
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64u << 20);
  struct Job {
    const std::string* path;
    Result<>* result;
  } job{&path, &result};
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* job = static_cast<Job*>(p);
        run_guarded([&] {
          auto written = write_file_atomically(*job->path, bindings_text());
          *job->result = written ? Result<>{} : fail(written.error());
        });
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::error_code(rc, std::generic_category()).message());
  pthread_join(thread, nullptr);
  return result;
}

}  // namespace ov
