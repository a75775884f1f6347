#include "records/addon_targets.hpp"

#include "core/fault.hpp"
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
namespace {

// addon/neoforge/targets.json
constexpr std::string_view kNeoForge = R"({
  "설명": [
    "NeoForge용 애드온 빌드마다 돌아가는 마인크래프트 버전을 적어요.",
    "새 마인크래프트 버전이 나오면 맞는 줄에 더하거나 새 줄을 만들어요."
  ],
  "targets": [
    {"id": "mc1_21_1", "games": ["1.21", "1.21.1"], "java": "21"},
    {"id": "mc1_21_3", "games": ["1.21.2", "1.21.3"], "java": "21"},
    {"id": "mc1_21_4", "games": ["1.21.4"], "java": "21"},
    {"id": "mc1_21_5", "games": ["1.21.5"], "java": "21"},
    {"id": "mc1_21_8", "games": ["1.21.6", "1.21.7", "1.21.8"], "java": "21"},
    {"id": "mc1_21_10", "games": ["1.21.9", "1.21.10"], "java": "21"},
    {"id": "mc1_21_11", "games": ["1.21.11"], "java": "21"},
    {"id": "mc26_1", "games": ["26.1", "26.1.1", "26.1.2"], "java": "25"},
    {"id": "mc26_2", "games": ["26.2"], "java": "25"}
  ]
})";

// addon/fabric/targets.json
constexpr std::string_view kFabric = R"({
  "설명": [
    "Fabric용 애드온은 마인크래프트 버전마다 따로 빌드해요. id가 그 버전이에요."
  ],
  "targets": [
    {"id": "1.21"}, {"id": "1.21.1"}, {"id": "1.21.2"}, {"id": "1.21.3"},
    {"id": "1.21.4"}, {"id": "1.21.5"}, {"id": "1.21.6"}, {"id": "1.21.7"},
    {"id": "1.21.8"}, {"id": "1.21.9"}, {"id": "1.21.10"}, {"id": "1.21.11"},
    {"id": "26.1"}, {"id": "26.1.1"}, {"id": "26.1.2"}, {"id": "26.2"}
  ]
})";

// addon/pumpkin/targets.json
constexpr std::string_view kPumpkin = R"({
  "설명": [
    "Pumpkin용 플러그인 빌드마다 돌아가는 Pumpkin 릴리스 버전을 적어요."
  ],
  "targets": [
    {"id": "26.45", "games": ["0.1.0-dev+26.2-26.45"]}
  ]
})";

template <class File>
auto read_table(std::string_view text, const char* name) {
  auto file = json::parse_json<File>(text);
  if (!file) fault(std::string(name) + " 을 읽지 못했어요");
  return std::move(file->targets);
}

}  // namespace

const std::vector<ModTarget>& neoforge_targets() {
  static const auto rows = read_table<TargetFile>(kNeoForge, "addon/neoforge/targets.json");
  return rows;
}

const std::vector<FabricTarget>& fabric_targets() {
  static const auto rows = read_table<FabricTargetFile>(kFabric, "addon/fabric/targets.json");
  return rows;
}

const std::vector<PumpkinTarget>& pumpkin_targets() {
  static const auto rows = read_table<PumpkinTargetFile>(kPumpkin, "addon/pumpkin/targets.json");
  return rows;
}

}  // namespace ov
