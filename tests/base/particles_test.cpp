/*
 * Checks settle_particles from two sides. A JSON table gives names with the forms expected after
 * each, and every name is tried with three two-form particles appended. A list written out below
 * mixes texts that must come back unchanged with ones where a quoted name, a file name or a number
 * settles the pair.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/particles.hpp"
#include "json/json.hpp"

namespace ov {
namespace {

// The table the front end's test reads too: one name, then the forms a reader
// says after it for 이(가), 을(를) and (으)로.
TEST(Particles, EveryNameOfTheSharedTableTakesTheFormsSaidAfterIt) {
  std::ifstream in(OV_TEST_FIXTURES "/particles.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json::Value table = json::Value::parse(text.str());
  size_t names = 0;
  for (const auto& group : table.at("groups"))
    for (const auto& row : group.at("names")) {
      // Column 0 is the name and columns 1 to 3 its settled forms, in the order of the three
      // checks below.
      std::string name = row.at(0).get<std::string>();
      EXPECT_EQ(settle_particles(name + "이(가) 켜졌어요!"), name + row.at(1).get<std::string>() + " 켜졌어요!");
      EXPECT_EQ(settle_particles(name + "을(를) 켜는 중이에요."), name + row.at(2).get<std::string>() + " 켜는 중이에요.");
      EXPECT_EQ(settle_particles(name + "(으)로 옮겨요"), name + row.at(3).get<std::string>() + " 옮겨요");
      ++names;
    }
  // A floor on the count: a table with empty groups would run no check in the loops above and
  // still pass.
  EXPECT_GT(names, 50u);
}

TEST(Particles, BothFormsStayWhereNothingTellsAndOtherTextIsKept) {
  struct Case {
    std::string_view text, settled;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"을(를) 먼저", "을(를) 먼저"},
           {"서버 #이(가) 없어요", "서버 #이(가) 없어요"},
           {"ロビー이(가) 켜졌어요", "ロビー이(가) 켜졌어요"},
           {"Kit이(가) 켜졌어요", "Kit이(가) 켜졌어요"},
           {"Hub을(를) 뺄까요?", "Hub을(를) 뺄까요?"},
           {"괄호 (메모) 그대로", "괄호 (메모) 그대로"},
           {"'로비 서버'을(를) 지울까요?", "'로비 서버'를 지울까요?"},
           {"plugins/Essentials.jar은(는) 폴더가 아니에요.", "plugins/Essentials.jar는 폴더가 아니에요."},
           {"Java 17을(를) 제거했어요.", "Java 17을 제거했어요."},
           {"a.yml이(가) 고른 것 가운데 두 번 있어요. b.txt을(를) 읽을 수 없어요",
            "a.yml이 고른 것 가운데 두 번 있어요. b.txt를 읽을 수 없어요"},
           {"\xff이(가)", "\xff이(가)"},
           {"", ""},
       })
    EXPECT_EQ(settle_particles(c.text), c.settled) << c.text;
}

}  // namespace
}  // namespace ov
