// The rows of the server file browser in the command table.
#include "commands/define.hpp"
#include "files/browse.hpp"
#include "files/browser_download.hpp"
#include "files/names.hpp"
#include "files/pictures.hpp"
#include "files/text_files.hpp"

namespace ov {

void register_file_commands(Registry& r) {
  using namespace files;
  define<&browse_server_files>(r, {77, "browse_server_files", CommandKind::Async, {"id", "path", "offset", "limit"},
      "파일 탐색기처럼 서버 폴더 안의 한 곳을 열고 한 단계씩 내려가요: 한 단계만 읽고 한 페이지만 돌려줘요. "
      "offset부터 limit개이고, 브라우저의 고정된 페이지 크기가 limit의 기본값이자 최댓값이에요. 폴더 안의 항목 "
      "수는 돌려주는 페이지에 있는 폴더만 세요.",
      true, WebList::Read});
  define<&rename_server_path>(r, {78, "rename_server_path", CommandKind::Async, {"id", "path", "new_name"},
      "파일이나 폴더의 이름을 바꿔요.", true, WebList::Server, "id"});
  define<&create_server_folder>(r, {84, "create_server_folder", CommandKind::Async, {"id", "path", "name"},
      "지금 폴더 안에 새 폴더를 만듭니다. 만든 자리를 돌려줍니다.", true, WebList::Server, "id"});
  define<&create_server_file>(r, {85, "create_server_file", CommandKind::Async, {"id", "path", "name"},
      "지금 폴더 안에 빈 글 파일을 만들고 만든 자리를 돌려줘요. 화면은 곧바로 편집기로 열어요. 글 파일만 "
      "만들어요: .jar나 .png처럼 편집기가 열 수 없는 확장자는 거절해요. 빈 jar가 폴더에 남으면 서버가 시작하며 "
      "읽다가 실패하거든요.",
      true, WebList::Server, "id"});
  define<&read_server_file_download>(r, {92, "read_server_file_download", CommandKind::Async, {"id", "path"}, "",
      true, WebList::Read});
  define<&read_editable_file>(r, {94, "read_editable_file", CommandKind::Async, {"id", "path"}, "", true,
      WebList::Read});
  define<&read_server_image>(r, {95, "read_server_image", CommandKind::Async, {"id", "path"},
      "그림 하나를 data: URL로 돌려줘요. 보기만 하고 아무것도 저장하지 않아요. 파일 대신 URL을 넘기는 까닭은 "
      "화면이 창과 웹 패널에서 같은 코드를 쓰는데, 웹 패널에서는 이 컴퓨터의 파일 경로가 아무 뜻이 없어서예요. "
      "선은 4MB에 그어요: base64는 3분의 1쯤 커지고, 더 큰 그림을 통째로 읽으면 앱이 멈칫하며, 서버 폴더의 "
      "그림은 대개 수십 KB예요.",
      true, WebList::Read});
  define<&read_texture_animation>(r, {96, "read_texture_animation", CommandKind::Async, {"id", "path"},
      "그림 옆에 그림 이름으로 놓인 .mcmeta 파일을 읽어요. 없으면 아무것도 돌려주지 않아요. read_server_image와 "
      "따로 둔 명령이에요: 그 결과는 서버 아이콘과 파일 탐색기가 함께 쓰지만, 이것은 파일 탐색기만 써요.",
      true, WebList::Read});
  define<&save_editable_file>(r, {97, "save_editable_file", CommandKind::Async, {"id", "path", "content"},
      "서버가 켜져 있어도 저장할 수 있어요: 서버는 글 파일을 잠그지 않고, 대개 다음 시작 때 읽어요. 화면은 띠로 "
      "그렇게 알려요.",
      true, WebList::Server, "id"});
}

}  // namespace ov
