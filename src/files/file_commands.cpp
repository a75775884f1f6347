// The rows of the server file browser in the command table.
#include "commands/define.hpp"
#include "files/adding.hpp"
#include "files/archives.hpp"
#include "files/file_trash.hpp"
#include "files/browse.hpp"
#include "files/browser_download.hpp"
#include "files/change_stamp.hpp"
#include "files/names.hpp"
#include "files/pictures.hpp"
#include "files/text_files.hpp"

namespace ov {

// In each row the handler is the template argument and the braces name its parameters in the order
// of its signature after App&: server_change_stamp(App&, id, what, path) lists id, what, path.
// Keep the two in step when a signature changes.
void register_file_commands(Registry& r) {
  using namespace files;
  define<&browse_server_files>(r, {77, "browse_server_files", CommandKind::Async, {"id", "path", "offset", "limit"},
      "파일 탐색기처럼 서버 폴더 안의 한 곳을 열고 한 단계씩 내려가요: 한 단계만 읽고 한 페이지만 돌려줘요. "
      "offset부터 limit개이고, 브라우저의 고정된 페이지 크기가 limit의 기본값이자 최댓값이에요. 폴더 안의 항목 "
      "수는 돌려주는 페이지에 있는 폴더만 세요.",
      true, WebList::Read});
  // path may be left out and counts only for files. The answer is the change count, a space and
  // the place's own stamp, so a move of either half makes it differ. For a panel's backups the
  // second half is empty and only the count can move.
  define<&server_change_stamp>(r, {223, "server_change_stamp", CommandKind::Async, {"id", "what", "path"},
      "열린 화면이 보여 주는 것이 다른 데서(에이전트, 브라우저, 호스트에서 손으로) 바뀌었는지를 다시 읽지 않고 "
      "알아보는 표시예요. what은 files(path 폴더, 비우면 서버 폴더), properties(설정 파일), backups(백업) 중 "
      "하나예요. 표시가 같으면 바뀐 것이 없어요: 폴더나 파일의 크기와 시각, 그리고 앱의 명령이 이 서버를 바꾼 "
      "횟수로 만들어요.",
      true, WebList::Read});
  // The rows that change a server for the web carry WebList::Server together with "id"; those that
  // only hand something back carry WebList::Read and no such name.
  define<&rename_server_path>(r, {78, "rename_server_path", CommandKind::Async, {"id", "path", "new_name"},
      "파일이나 폴더의 이름을 바꿔요.", true, WebList::Server, "id"});
  // On a local server the stored name is the Unix second, a hyphen and the item's name: a.txt
  // trashed at second 100 becomes 100-a.txt, or 101-a.txt when that is taken.
  define<&trash_server_path>(r, {79, "trash_server_path", CommandKind::Async, {"id", "path"},
      "파일이나 폴더를 지우는 대신 앱의 휴지통으로 옮겨요. 잘못 누른 것을 되돌릴 수 있게요. 자리는 애드온을 "
      "지울 때와 같은 앱 데이터 폴더의 `server-data/<id>/trash`예요.",
      true, WebList::Server, "id"});
  // Rows come newest first. On SSH and panel servers an item whose stored name gives no time is
  // dated by its modification time.
  define<&list_server_trash>(r, {80, "list_server_trash", CommandKind::Async, {"id"},
      "휴지통에 든 것들: 이 컴퓨터의 서버는 `server-data/<id>/trash`, SSH 서버는 서버 폴더 안의 "
      "`.ostrivelkane-trash`예요.",
      true, WebList::Read});
  // The server must be stopped first, wherever it runs. On local and SSH servers an occupied place
  // makes the call fail, and nothing there is replaced.
  define<&restore_server_trash>(r, {81, "restore_server_trash", CommandKind::Async, {"id", "stored"},
      "휴지통의 것 하나를 원래 자리로 되돌리고 그 자리를 돌려줘요.", true, WebList::Server, "id"});
  // Unlike a restore, this does not require a stopped server. On a local server stored may also
  // name something inside a trashed folder, and then only that part is erased.
  define<&delete_server_trash>(r, {82, "delete_server_trash", CommandKind::Async, {"id", "stored"},
      "휴지통에 든 것 하나를 **정말 지웁니다.** 돌아올 자리가 없어 화면이 한 번 묻습니다.", true,
      WebList::Server, "id"});
  // On a local server one item that cannot be erased fails the call though the others are gone:
  // with five items and one stuck, four are recorded in the audit log and the error names the
  // fifth.
  define<&empty_server_trash>(r, {83, "empty_server_trash", CommandKind::Async, {"id"},
      "휴지통을 모두 비우고 지운 개수를 돌려줘요.", true, WebList::Server, "id"});
  define<&create_server_folder>(r, {84, "create_server_folder", CommandKind::Async, {"id", "path", "name"},
      "지금 폴더 안에 새 폴더를 만듭니다. 만든 자리를 돌려줍니다.", true, WebList::Server, "id"});
  define<&create_server_file>(r, {85, "create_server_file", CommandKind::Async, {"id", "path", "name"},
      "지금 폴더 안에 빈 글 파일을 만들고 만든 자리를 돌려줘요. 화면은 곧바로 편집기로 열어요. 글 파일만 "
      "만들어요: .jar나 .png처럼 편집기가 열 수 없는 확장자는 거절해요. 빈 jar가 폴더에 남으면 서버가 시작하며 "
      "읽다가 실패하거든요.",
      true, WebList::Server, "id"});
  // This row ends after its description, so the web arguments keep their defaults, as they do for
  // the other commands that take paths of this computer.
  define<&add_server_files>(r, {86, "add_server_files", CommandKind::Async, {"id", "path", "sources", "merge"},
      "고른 파일을 지금 폴더에 복사해요. 이름이 하나라도 이미 있으면 아무것도 넣지 않아요: 덮어쓰면 되돌릴 수 "
      "없거든요. 고른 것에 폴더가 섞여도 받아요: 끌어 놓기와 파일 고르기가 모두 이 명령으로 와서, 여기서 폴더를 "
      "떼어 폴더를 통째로 넣는 단계에 넘겨요."});
  define<&add_server_folders>(r, {87, "add_server_folders", CommandKind::Async, {"id", "path", "sources", "merge"},
      "폴더를 통째로 이름과 안의 구조 그대로 넣어요(`plugins`에 넣은 `MyPack`은 `plugins/MyPack`이 돼요). "
      "이름이 이미 있으면 아무것도 넣지 않아요. `merge`가 참이면 안의 것을 합쳐요: 화면은 `folders_in_the_way`로 "
      "묻고 사용자가 고른 뒤에만 켜요. 이 컴퓨터의 폴더 경로를 받아서 창에서만 써요."});
  define<&folders_in_the_way>(r, {88, "folders_in_the_way", CommandKind::Async, {"id", "path", "sources"},
      "넣을 폴더 가운데 대상에 이미 있는 것의 이름이에요. 화면은 넣기 전에 한 번 묻고, 이름이 나오면 합칠지 "
      "확인받은 뒤 `merge`를 켜고 다시 불러요. 오류 글을 뜯어볼 필요가 없게요. 폴더가 아닌 것은 세지 않아요. "
      "창에서만 써요."});
  define<&add_server_uploads>(r, {89, "add_server_uploads", CommandKind::Async, {"id", "path", "uploads"},
      "브라우저가 올린 파일(`/upload`가 돌려준 표)을 지금 폴더에 넣고 치워요. 표만 받고 경로는 받지 않아요: "
      "경로를 받으면 웹의 매니저가 이 컴퓨터의 아무 파일이나 서버 폴더로 끌어와 내려받을 수 있거든요.",
      true, WebList::Server, "id"});
  define<&zip_server_paths>(r, {90, "zip_server_paths", CommandKind::Async, {"id", "paths", "name"},
      "고른 파일과 폴더를 같은 폴더에 zip 하나로 묶고 그 자리를 돌려줘요. 이름이 겹치면 \"-2\", \"-3\"을 "
      "붙여요. 읽기만 해서 서버가 켜져 있어도 돼요: 읽을 수 없는 파일은 백업처럼 건너뛰고, 만드는 zip은 "
      "자기 안에 넣지 않아요.",
      true, WebList::Server, "id"});
  define<&unzip_server_path>(r, {91, "unzip_server_path", CommandKind::Async, {"id", "path"},
      "zip 하나를 그 자리에 풀고 푼 폴더의 이름(zip 이름에서 확장자를 뺀 것)을 돌려줘요. 압축 폭탄과 링크는 "
      "압축 검사가 막아요.",
      true, WebList::Server, "id"});
  // The file is handed over whole, so kBrowserDownloadLimit caps it at 64 * 1024 * 1024 = 67108864
  // bytes; a folder is measured once packed.
  define<&read_server_file_download>(r, {92, "read_server_file_download", CommandKind::Async, {"id", "path"}, "",
      true, WebList::Read});
  define<&copy_server_file_out>(r, {93, "copy_server_file_out", CommandKind::Async, {"id", "path", "to"},
      "파일 하나를 서버 폴더 밖의 자리로 복사해요. 창에서만 뜻이 있어 웹 허용 목록에 없어요: 브라우저는 자리를 "
      "고를 수 없거든요."});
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
  // content carries the whole text, hence BodySize::Large. It is the last positional argument, so
  // the values before it have to be spelled out.
  define<&save_editable_file>(r, {97, "save_editable_file", CommandKind::Async, {"id", "path", "content"},
      "서버가 켜져 있어도 저장할 수 있어요: 서버는 글 파일을 잠그지 않고, 대개 다음 시작 때 읽어요. 화면은 띠로 "
      "그렇게 알려요.",
      true, WebList::Server, "id", {}, false, nullptr, BodySize::Large});
}

}  // namespace ov
