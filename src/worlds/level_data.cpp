/*
 * Reads a world's settings from level.dat and writes changes back, for two layouts that
 * newer_layout tells apart. The older one holds everything in the Data compound; the newer one has
 * difficulty and spawn in nested entries, and game rules and seed in files of their own under
 * overworld_data_folder. write_level_dat edits the parsed documents in place, so entries it does
 * not touch are carried along, and it saves only after every change has been accepted.
 */
#include "worlds/level_data.hpp"

#include <openssl/evp.h>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "core/whole_file.hpp"

namespace ov {

namespace fs = std::filesystem;

namespace {

// The position is the difficulty's number, 0 to 3. read_level_dat maps the words back by hand, so
// both must keep the same order.
constexpr std::string_view kDifficultyWords[] = {"peaceful", "easy", "normal", "hard"};

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Two digits for each byte, high half first: 0x3c gives "3c", and a SHA-256 digest gives 64
  // characters.
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

bool is_regular(const fs::path& path) {
  // The error code overload does not throw; a path that cannot be examined counts as no regular
  // file.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The Data compound of a level.dat document, with the texts of both checks.
Result<nbt::Compound*> level_data_of(nbt::Document& doc) {
  // The pointer handed back leads into `doc`, which has to outlive its use.
  nbt::Compound* root = doc.root.compound();
  if (!root) return fail("level.dat 형식이 형식이 맞지 않아요.");
  nbt::Value* data = root->find("Data");
  if (!data || !data->compound()) return fail("level.dat에 Data 항목이 없어요.");
  return data->compound();
}

bool newer_layout(const nbt::Compound& data) {
  // Callers rely on this check: once it is true they follow difficulty_settings to its compound
  // without testing again.
  const nbt::Value* settings = data.find("difficulty_settings");
  return settings && settings->compound();
}

// The `data` compound of game_rules.dat or world_gen_settings.dat.
nbt::Compound* inner_data(nbt::Document& doc) {
  nbt::Compound* root = doc.root.compound();
  nbt::Value* data = root ? root->find("data") : nullptr;
  return data ? data->compound() : nullptr;
}

std::vector<GameRule> rules_of(const nbt::Compound& rules) {
  std::vector<GameRule> out;
  // Names are stored in NBT's modified UTF-8 and leave here as plain UTF-8; write_level_dat
  // converts them back before it looks a rule up.
  for (const auto& [name, value] : rules.entries)
    out.push_back({nbt::utf8_from_modified(name), game_rule_text(value)});
  return out;
}

// The new value of a typed rule, kept in the kind it has now.
Result<nbt::Value> typed_rule_value(const GameRule& rule, const nbt::Value& now) {
  std::string trimmed = trim(rule.value);
  switch (now.tag()) {
    case nbt::Tag::Byte:
      // A byte is treated as a switch, so "2" is refused. The words are the ones game_rule_text
      // gives out, so a value that was read can be sent back unchanged.
      if (trimmed == "true" || trimmed == "1") return nbt::byte_value(1);
      if (trimmed == "false" || trimmed == "0") return nbt::byte_value(0);
      return fail(rule.name + "은(는) true나 false여야 해요.");
    case nbt::Tag::Int: {
      auto n = read_signed_decimal(trimmed);
      // The range is checked before narrowing: 2147483648 would not fit in 32 bits and is refused
      // rather than changed into another number.
      if (!n || *n < INT32_MIN || *n > INT32_MAX) return fail(rule.name + "에는 숫자만 넣을 수 있어요.");
      return nbt::int_value(static_cast<int32_t>(*n));
    }
    case nbt::Tag::Long: {
      auto n = read_signed_decimal(trimmed);
      if (!n) return fail(rule.name + "에는 숫자만 넣을 수 있어요.");
      return nbt::long_value(*n);
    }
    // Text keeps its outer spaces; only numbers and switches are read from the trimmed value.
    case nbt::Tag::String: return nbt::string_value(rule.value);
    default: return fail(rule.name + "은(는) 앱에서 못 바꾸는 종류예요.");
  }
}

}  // namespace

std::string game_rule_text(const nbt::Value& value) {
  switch (value.tag()) {
    case nbt::Tag::Byte: return nbt::whole_number(&value) != 0 ? "true" : "false";
    case nbt::Tag::Short: case nbt::Tag::Int: case nbt::Tag::Long:
    case nbt::Tag::Float: case nbt::Tag::Double: return std::to_string(nbt::whole_number(&value));
    case nbt::Tag::String: return nbt::text(&value);
    default: return "0";
  }
}

std::optional<fs::path> overworld_data_folder(const fs::path& level_dat) {
  // For "world/level.dat" the result lies under "world/dimensions"; a bare "level.dat" names no
  // folder to start from and gives none.
  if (!level_dat.has_parent_path()) return std::nullopt;
  return level_dat.parent_path() / "dimensions" / "minecraft" / "overworld" / "data" / "minecraft";
}

Result<WorldSettings> read_level_dat(const fs::path& level_dat) {
  auto doc = nbt::read_nbt_file(level_dat);
  if (!doc) return fail(doc.error());
  auto data = level_data_of(*doc);
  if (!data) return fail(data.error());
  const nbt::Compound& d = **data;

  WorldSettings s;
  const nbt::Value* rules = d.find("GameRules");
  if (rules && rules->compound()) s.gameRules = rules_of(*rules->compound());

  int64_t seed = 0;
  const nbt::Value* gen = d.find("WorldGenSettings");
  const nbt::Value* gen_seed = gen && gen->compound() ? gen->compound()->find("seed") : nullptr;
  // A seed of 0 counts as not found, here and further down: WorldGenSettings is asked first, then
  // RandomSeed, and in the newer layout world_gen_settings.dat last.
  if (gen && gen->compound() && !gen->compound()->entries.empty() && nbt::is_number(gen_seed) &&
      nbt::whole_number(gen_seed) != 0)
    seed = nbt::whole_number(gen_seed);
  else
    seed = nbt::whole_number(d.find("RandomSeed"));

  s.spawn = {0, 0, 0};
  if (newer_layout(d)) {
    std::string word = nbt::text(d.find("difficulty_settings")->compound()->find("difficulty"));
    // An unknown or empty word reads as 2, normal.
    s.difficulty = word == "peaceful" ? 0 : word == "easy" ? 1 : word == "hard" ? 3 : 2;
    const nbt::Value* spawn = d.find("spawn");
    const nbt::Value* pos = spawn && spawn->compound() ? spawn->compound()->find("pos") : nullptr;
    const auto* xyz = pos ? std::get_if<nbt::IntArray>(&pos->v) : nullptr;
    // Fewer than three numbers, or another kind of value, leave the spawn at 0, 0, 0.
    if (xyz && xyz->items.size() >= 3) s.spawn = {xyz->items[0], xyz->items[1], xyz->items[2]};
    if (auto folder = overworld_data_folder(level_dat)) {
      // Rules from this file replace those found in level.dat, without merging. When the file is
      // absent the earlier ones stay; when it is there but cannot be read, the whole read fails.
      if (is_regular(*folder / "game_rules.dat")) {
        auto rules_doc = nbt::read_nbt_file(*folder / "game_rules.dat");
        if (!rules_doc) return fail(rules_doc.error());
        if (nbt::Compound* typed = inner_data(*rules_doc)) s.gameRules = rules_of(*typed);
      }
      if (seed == 0 && is_regular(*folder / "world_gen_settings.dat")) {
        // Unlike the rules file, an unreadable file here is passed over and the seed stays 0.
        if (auto gen_doc = nbt::read_nbt_file(*folder / "world_gen_settings.dat")) {
          nbt::Compound* gen_data = inner_data(*gen_doc);
          seed = gen_data ? nbt::whole_number(gen_data->find("seed")) : 0;
        }
      }
    }
  } else {
    s.difficulty = static_cast<uint8_t>(nbt::whole_number(d.find("Difficulty")));
    for (size_t i = 0; i < 3; ++i)
      s.spawn[i] = static_cast<int32_t>(nbt::whole_number(d.find(std::array{"SpawnX", "SpawnY", "SpawnZ"}[i])));
  }
  sort_game_rules_by_name(s.gameRules);
  s.levelName = nbt::text(d.find("LevelName"));
  s.hardcore = nbt::whole_number(d.find("hardcore")) != 0;
  s.lastPlayed = nbt::whole_number(d.find("LastPlayed"));
  // As text the seed keeps all its 64 bits; a reader that holds numbers as doubles would round
  // beyond 2^53.
  s.seed = std::to_string(seed);
  return s;
}

Result<std::string> write_level_dat(const fs::path& level_dat, const LevelChanges& changes) {
  auto bytes = read_whole_file(level_dat);
  if (!bytes) return fail(bytes.error());
  // The digest is taken from the very bytes that are parsed next, so it identifies the content the
  // changes were applied to, not the content written.
  std::string digest = sha256_hex(*bytes);
  auto doc = nbt::read_nbt_bytes(*bytes);
  if (!doc) return fail(doc.error());
  auto data = level_data_of(*doc);
  if (!data) return fail(data.error());
  nbt::Compound& d = **data;
  bool newer = newer_layout(d);

  if (changes.difficulty) {
    // This check also guards the index into kDifficultyWords.
    if (*changes.difficulty > 3) return fail("난이도는 0(평화)에서 3(어려움) 사이여야 해요.");
    if (newer)
      d.find("difficulty_settings")->compound()->set("difficulty",
                                                     nbt::string_value(kDifficultyWords[*changes.difficulty]));
    else
      d.set("Difficulty", nbt::byte_value(static_cast<int8_t>(*changes.difficulty)));
  }
  if (changes.hardcore) d.set("hardcore", nbt::byte_value(*changes.hardcore ? 1 : 0));
  if (changes.spawn) {
    const auto& [x, y, z] = *changes.spawn;
    if (newer) {
      nbt::Value* spawn = d.find("spawn");
      // a silent success would leave the user believing the spawn moved
      if (!spawn || !spawn->compound()) return fail("level.dat에 스폰 항목이 없어요.");
      // Only pos is replaced; the other entries of the spawn compound stay.
      spawn->compound()->set("pos", nbt::Value{nbt::IntArray{{x, y, z}}});
    } else {
      d.set("SpawnX", nbt::int_value(x));
      d.set("SpawnY", nbt::int_value(y));
      d.set("SpawnZ", nbt::int_value(z));
    }
  }

  std::optional<nbt::Document> rules_doc;
  fs::path rules_path;
  if (!changes.gameRules.empty()) {
    if (!newer) {
      nbt::Value* rules = d.find("GameRules");
      if (!rules || !rules->compound()) return fail("level.dat에 게임룰 항목이 없어요.");
      for (const GameRule& rule : changes.gameRules) {
        // Only rules the world already has can be changed. An unknown name ends the call before
        // anything is saved, even when earlier rules in the list were fine.
        nbt::Value* now = rules->compound()->find(nbt::modified_from_utf8(rule.name));
        if (!now) return fail("알 수 없는 게임룰이에요: " + rule.name);
        *now = nbt::string_value(rule.value);
      }
    } else {
      auto folder = overworld_data_folder(level_dat);
      if (!folder || !is_regular(*folder / "game_rules.dat"))
        return fail("게임룰 파일(game_rules.dat)을 찾을 수 없어요.");
      rules_path = *folder / "game_rules.dat";
      auto read = nbt::read_nbt_file(rules_path);
      if (!read) return fail(read.error());
      // The document moves to the outer variable before inner_data takes a pointer into it,
      // because it is written after this block has ended.
      rules_doc = std::move(*read);
      nbt::Compound* typed = inner_data(*rules_doc);
      if (!typed) return fail("게임룰 파일 형식이 맞지 않아요.");
      for (const GameRule& rule : changes.gameRules) {
        nbt::Value* now = typed->find(nbt::modified_from_utf8(rule.name));
        if (!now) return fail("알 수 없는 게임룰이에요: " + rule.name);
        // The present value decides the kind: "10" for an Int rule becomes an Int again, where the
        // older layout stores the text as given.
        auto value = typed_rule_value(rule, *now);
        if (!value) return fail(value.error());
        *now = std::move(*value);
      }
    }
  }

  // Both files are written after the last check, so a refused change leaves them as they were. The
  // rules go first; if that fails, level.dat is not touched.
  if (rules_doc)
    if (auto written = nbt::write_nbt_file(rules_path, *rules_doc); !written) return fail(written.error());
  if (auto written = nbt::write_nbt_file(level_dat, *doc); !written) return fail(written.error());
  return digest;
}

}  // namespace ov
