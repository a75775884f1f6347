/*
 * Describes the file browser's records for JSON and builds the two that need work: a trash row
 * from a stored name, and a file's bytes as Base64 text. trash_file_row takes the readable name
 * from trash_original_name but parses the time from the same prefix itself. The functions keep no
 * state and touch no disk; sizes, the index and the bytes come from the caller.
 */
#include "records/files.hpp"

#include "base/text.hpp"
#include "json/types.hpp"
#include "records/reply_fields.hpp"

OV_DEFINE_RECORD(ov::BrowseEntry, "파일 목록의 한 줄에 보이는 항목 하나.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(path, Required, "서버 폴더에서 본 상대 경로."),
  OV_FIELD(isDir, Required, ""),
  OV_FIELD(sizeBytes, Required, ""),
  OV_FIELD(editable, Required, "이 앱에서 열어 고칠 수 있는 글 파일인지."),
  OV_FIELD(modifiedAt, Required, "마지막으로 바뀐 시각(1970년부터 초). 알 수 없으면 0이에요."),
  OV_FIELD(itemCount, Required,
           "폴더면 안에 든 항목 수, 파일이면 0. 한 단계만 세요. 더 깊이 세면 mods 폴더만 열어도 오래 걸려요."))

OV_DEFINE_RECORD(ov::BrowsePage,
  "파일 목록의 한 페이지. world/region처럼 항목이 수천 개인 폴더는 한 번에 보내지 않고 한 페이지에 "
  "최대 500개씩 보내요(browse_server_files의 페이지 크기이자 기본 limit). 화면은 total을 보고 다음 페이지를 권해요.",
  OV_FIELD(entries, Required, ""),
  OV_FIELD(total, Required, "폴더의 전체 항목 수. 숨은 항목은 세지 않아요."),
  OV_FIELD(offset, Required, "이 페이지가 폴더 목록의 몇 번째부터인지."))

OV_DEFINE_RECORD(ov::TextureFrame, "",
  OV_FIELD(index, Required, "띠에서 보일 프레임. 맨 위가 0이에요."),
  OV_FIELD(time, Required, "이 프레임만의 시간(틱). 0이면 애니메이션의 frametime을 써요."))

OV_DEFINE_RECORD(ov::TextureAnimation,
  "움직이는 텍스처가 어떻게 움직이는지, 리소스 팩의 \".mcmeta\" 파일에 적힌 대로. 움직이는 텍스처는 프레임을 "
  "위에서 아래로 쌓은 그림 하나와 그 옆에 \".mcmeta\"를 붙인 이름의 파일이에요. 프레임 크기와 넘기는 속도는 "
  "그 파일에만 있어서, 읽지 않으면 화면은 긴 띠 하나로만 보여 줄 수 있어요.",
  OV_FIELD(frametime, Required, "프레임마다 보여 주는 틱 수(1틱 = 50ms). 파일에 없으면 1이에요."),
  OV_FIELD(interpolate, Required, "프레임 사이를 섞어 넘기는지(물과 용암이 써요)."),
  OV_FIELD(width, Required,
           "프레임 하나의 크기(height도 같아요). 0이면 파일에 없다는 뜻이고, 화면은 그림 너비만 한 정사각형으로 봐요."),
  OV_FIELD(height, Required, ""),
  OV_FIELD(frames, Required, "프레임을 보여 주는 순서. 비어 있으면 위에서 아래로 차례대로예요."))

OV_DEFINE_RECORD(ov::TrashFile, "서버의 파일 칸에 있는 휴지통의 한 줄.",
  OV_FIELD(stored, Required,
           "휴지통에 들어갈 때 붙은 이름: 버린 시각, 하이픈, 원래 이름. 복원과 삭제는 이 이름으로 항목을 가리켜요."),
  OV_FIELD(name, Required, "사람이 읽는 이름."),
  OV_FIELD(cameFrom, Required, "원래 있던 곳(서버 폴더에서 본 상대 경로). 복원하면 그 자리로 돌아가요."),
  OV_FIELD(sizeBytes, Required, ""),
  OV_FIELD(at, Required, "버린 시각(초). stored 앞의 시각이에요."),
  OV_FIELD(directory, Required, ""))

OV_DEFINE_RECORD(ov::Handed, "브라우저에 넘기는 파일 하나. data는 base64예요.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(data, Required, ""))

namespace ov {

// Cuts at the first hyphen only, so later ones survive: "1700000000-my-world" gives "my-world".
// "notes-old.txt" comes back whole, because "notes" is not a number.
std::string trash_original_name(std::string_view stored) {
  size_t dash = stored.find('-');
  // The digit test below would pass on an empty prefix, so a name that starts with a hyphen has to
  // be caught here or it would lose that hyphen.
  if (dash == std::string_view::npos || dash == 0) return std::string(stored);
  // only leading digits and their hyphen are the time stamp
  if (stored.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) return std::string(stored);
  // A stored name that ends at its hyphen, such as "12-", yields an empty name.
  return std::string(stored.substr(dash + 1));
}

TrashFile trash_file_row(std::string stored, const std::map<std::string, std::string>& index,
                         uint64_t size_bytes, bool directory) {
  TrashFile row;
  size_t dash = stored.find('-');
  // A view into `stored`, usable only until the move at the end.
  std::string_view head = std::string_view(stored).substr(0, dash == std::string::npos ? 0 : dash);
  // No hyphen, or a prefix that does not parse, gives time 0 rather than an error.
  row.at = dash == std::string::npos ? 0 : parse_whole_number<uint64_t>(head).value_or(0);
  row.name = trash_original_name(stored);
  // The index is keyed by the whole stored name, time prefix included.
  auto from = index.find(stored);
  row.cameFrom = from != index.end() ? from->second : row.name;
  row.sizeBytes = size_bytes;
  row.directory = directory;
  // Moved last, since the time, the name and the index lookup all read it first.
  row.stored = std::move(stored);
  return row;
}

// Turns each three bytes into four characters and pads the tail with "=": "Ma" (77, 97) splits
// into 19, 22 and 4, giving "TWE=", and "M" alone gives "TQ==".
Handed hand_over(std::string name, std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact final length: 4 bytes round up to 2 groups, so 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts, a byte above 127 could sign-extend where char is signed and spoil the
    // bits of its neighbours.
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
    out += alphabet[n & 63];
  }
  // One or two bytes are left over here. With none, as for empty input, no padding is added.
  if (size_t rest = bytes.size() - i) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | (rest == 2 ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += rest == 2 ? alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return Handed{std::move(name), std::move(out)};
}

}  // namespace ov
