/*
 * Turns three JSON texts built into the program into lists of add-on builds, one list per loader.
 * Each public function owns a static flag and a static vector and hands both to parsed_once, which
 * has read_table fill the vector on the first call and from then on just returns it. The tables
 * are independent, so asking for one parses that one alone.
 */
#include "records/addon_targets.hpp"

#include <mutex>

#include "base/internal_fault.hpp"
#include "json/json.hpp"

OV_DEFINE_RECORD(ov::ModTarget, "NeoForge용 동반 애드온 빌드 하나.",
  OV_FIELD(id, Required, "빌드 이름. jar 이름의 한 부분이에요."),
  OV_FIELD(games, Required, "이 빌드가 도는 마인크래프트 버전."))
OV_DEFINE_RECORD(ov::FabricTarget, "Fabric용 동반 애드온 빌드 하나.",
  OV_FIELD(id, Required, "이 빌드가 맞는 마인크래프트 버전 하나."))
OV_DEFINE_RECORD(ov::PumpkinTarget, "Pumpkin용 동반 플러그인 빌드 하나.",
  OV_FIELD(id, Required, "빌드 이름."),
  OV_FIELD(games, Required, "이 빌드가 도는 Pumpkin 릴리스 버전."))
OV_DEFINE_RECORD(ov::TargetFile, "", OV_FIELD(targets, Required, ""))
OV_DEFINE_RECORD(ov::FabricTargetFile, "", OV_FIELD(targets, Required, ""))
OV_DEFINE_RECORD(ov::PumpkinTargetFile, "", OV_FIELD(targets, Required, ""))

namespace ov {
namespace generated {
// addon/<loader>/targets.json, compiled in by the build
extern const std::string_view neoforge_targets_json;
extern const std::string_view fabric_targets_json;
extern const std::string_view pumpkin_targets_json;
}  // namespace generated

namespace {

template <class File>
auto read_table(std::string_view text, const char* name) {
  auto file = json::parse_json<File>(text);
  // This relies on fault not returning, because the next line dereferences `file`, which is empty
  // here.
  if (!file) fault(std::string(name) + " 을 읽지 못했어요");
  return std::move(file->targets);
}

// Parsed on first use, once, whichever thread comes first.
template <class File, class Rows>
const Rows& parsed_once(std::once_flag& once, Rows& rows, std::string_view text, const char* name) {
  // Threads that arrive during the first parse wait here until the rows are assigned, so a
  // half-filled vector is not seen.
  std::call_once(once, [&] { rows = read_table<File>(text, name); });
  return rows;
}

}  // namespace

const std::vector<ModTarget>& neoforge_targets() {
  // The flag must belong to this table alone: shared with another table, it would already be spent
  // and leave that one empty.
  static std::once_flag once;
  static std::vector<ModTarget> rows;
  return parsed_once<TargetFile>(once, rows, generated::neoforge_targets_json, "addon/neoforge/targets.json");
}

const std::vector<FabricTarget>& fabric_targets() {
  static std::once_flag once;
  static std::vector<FabricTarget> rows;
  return parsed_once<FabricTargetFile>(once, rows, generated::fabric_targets_json, "addon/fabric/targets.json");
}

const std::vector<PumpkinTarget>& pumpkin_targets() {
  static std::once_flag once;
  static std::vector<PumpkinTarget> rows;
  return parsed_once<PumpkinTargetFile>(once, rows, generated::pumpkin_targets_json, "addon/pumpkin/targets.json");
}

}  // namespace ov
