// The shared three-place fixture against the real sshd and the fake panel:
// the same text read and saved on each place ends up the same.
#include "servers/three_places.hpp"

namespace ov {

using files::Place;
namespace {

class RealPlaces : public test::ThreePlacesTest {};

TEST_F(RealPlaces, ATextReadsAndSavesAlikeOnEveryPlace) {
  seed({{"server.properties", "motd=hi\r\nmax-players=5\n"}, {"world/", ""}});
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "read_editable_file", {{"path", "server.properties"}}), R"("motd=hi\r\nmax-players=5\n")");
    EXPECT_EQ(call(place, "save_editable_file", {{"path", "server.properties"}, {"content", "motd=bye\n"}}), "null");
    EXPECT_EQ(call(place, "read_editable_file", {{"path", "../x"}}).substr(0, 7), "error: ");
  }
  EXPECT_EQ(tree(Place::Local), tree(Place::Ssh));
  EXPECT_EQ(tree(Place::Local), tree(Place::Panel));
  EXPECT_EQ(tree(Place::Panel).at("server.properties"), "motd=bye\n");
}

}  // namespace
}  // namespace ov
