// The rows of the server registry and the Java runtimes in the command table.
#include "commands/define.hpp"
#include "java/java_download.hpp"
#include "java/java_runtimes.hpp"
#include "servers/create.hpp"
#include "servers/duplicate.hpp"
#include "servers/import_archive.hpp"
#include "servers/import_folder.hpp"
#include "servers/instance_view.hpp"
#include "servers/launch_settings.hpp"
#include "servers/list_edits.hpp"
#include "servers/precheck.hpp"
#include "servers/start_scripts.hpp"
#include "servers/trash.hpp"
#include "ssh/start_checks.hpp"

namespace ov {
namespace {

// The rows bind functions by address; this gives them one that takes no arguments and returns a
// Result, like the other list commands.
Result<std::vector<JavaRuntime>> list_java_runtimes_command() { return list_java_runtimes(); }

}  // namespace

// Binds each function to its number, its command name, how it runs and the names of its arguments.
// Those names stand in the order of the function's parameters, with App left out:
// set_crash_restart(app, id, on) is listed with "id" and "on". When a parameter is added or moved,
// its row has to change with it. The numbers rise without repeats but with gaps, 9 being followed
// by 11 and 41 by 51, so a row's number cannot be told from its position.
void register_server_commands(Registry& r) {
  define<&list_instances>(r, {1, "list_instances", CommandKind::Sync, {}, "", true, WebList::Read, "", "id"});
  // Takes the ids of many servers, so there is no single server to name as the WebList::Server
  // rows do; it is listed for Admin instead.
  define<&reorder_instances>(r, {2, "reorder_instances", CommandKind::Sync, {"ids"}, "", true, WebList::Admin});
  // No WebList value is passed here, nor for the archive import and the creation from a jar below:
  // all three take a path as their argument.
  define<&import_instance>(r, {3, "import_instance", CommandKind::Sync, {"folder", "copy"},
      "이미 있는 서버 폴더를 등록해요. 기본으로는 폴더를 그 자리에 두고 경로만 기록해요: 파일은 하나도 "
      "옮기지 않아요. copy를 주면 폴더를 앱의 서버 위치로 복사하고 그 복사본을 등록해요. 원래 폴더는 "
      "절대 건드리지 않아요. 다른 무언가가 쓰던 폴더를 옮겨 버리면 되돌릴 수 없기 때문이에요."});
  define<&import_instance_archive>(r, {4, "import_instance_archive", CommandKind::Sync, {"archive_path", "into"}});
  define<&suggest_server_name_command>(r, {5, "suggest_server_name", CommandKind::Sync, {}, "", true, WebList::Read});
  // WebList::Server rows also say where the server's id is found among the arguments. Here it lies
  // inside the input object, hence "input.id"; set_start_with_app takes it directly and says "id".
  // If the id moves within the arguments, this path must follow.
  define<&rename_instance>(r, {6, "rename_instance", CommandKind::Sync, {"input"}, "", true, WebList::Server,
      "input.id"});
  define<&duplicate_instance>(r, {7, "duplicate_instance", CommandKind::Sync, {"id"}, "", true, WebList::Admin});
  define<&trash_instance>(r, {8, "trash_instance", CommandKind::Async, {"id"}, "", true, WebList::Admin});
  define<&list_trash_instances>(r, {9, "list_trash_instances", CommandKind::Sync, {}, "", true, WebList::Read, "",
                                   "id"});
  define<&list_java_runtimes_command>(r, {11, "list_java_runtimes", CommandKind::Sync, {},
      "이 컴퓨터에 깔린 Java를 모두 찾아 줍니다.", true, WebList::Read});
  // Open to WebList::Read because it only looks and changes nothing. Its Java lookup and its local
  // checks are handed to a network worker, and the row is Async.
  define<&precheck_instance>(r, {33, "precheck_instance", CommandKind::Async, {"id"},
      "서버를 켜기 전에 켜지지 못하게 할 만한 것을 미리 살펴봐요. 시작을 막지는 않아요: 화면은 찾은 것을 "
      "보여 주고 그래도 켤 수 있어요. 여기서 알려 준 것이 실제로는 괜찮을 수도 있어요.",
      true, WebList::Read});
  define<&list_remote_javas>(r, {34, "list_remote_javas", CommandKind::Async, {"id"},
      "SSH 호스트에 깔린 Java들이에요. SSH 서버의 개요에서 Java 칸은 이 목록을 써요. 이 컴퓨터의 Java 경로는 "
      "호스트에 없으니까요.", true, WebList::Read});
  define<&required_java>(r, {39, "required_java", CommandKind::Sync, {"id"},
      "이 서버가 어느 Java를 쓰는지 알려 줍니다. 이 판단은 이곳 한 군데에서만 해요: 화면 쪽에 두었던 사본이 "
      "낡아서 26.2를 1.x 버전으로 읽고 Paper 26.2 서버에 Java 8이라고 답한 적이 있어요.",
      true, WebList::Read});
  define<&download_java>(r, {40, "download_java", CommandKind::Sync, {"major"},
      "Adoptium에서 원하는 버전의 Java를 내려받아 앱 폴더에 둡니다.\n이미 받아 둔 것이 있으면 그대로 씁니다.",
      true, WebList::Admin});
  define<&remove_java_runtime>(r, {41, "remove_java_runtime", CommandKind::Sync, {"path"},
      "앱이 받아 둔 Java 하나를 지웁니다.\n\n앱 폴더 안의 런타임만 지워요(`java::remove_runtime`). 사람이 고른 "
      "시스템 Java를 지우면 다른 프로그램까지 망가질 수 있어요.\n\n지운 Java를 가리키던 서버는 자동 Java로 "
      "돌아가요. 그러지 않으면 낡은 경로가 남아 다음 시작이 까닭 없이 Java를 찾지 못했다며 실패해요.",
      true, WebList::Admin});
  // Restoring, purging and emptying are all Admin, while listing the trash above needs only Read.
  // Purging takes one id; emptying takes none and concerns the whole trash.
  define<&restore_trash_instance>(r, {51, "restore_trash_instance", CommandKind::Sync, {"id"}, "", true,
      WebList::Admin});
  define<&purge_trash_instance>(r, {52, "purge_trash_instance", CommandKind::Sync, {"id"},
      "휴지통의 서버 하나를 영영 지워요.", true, WebList::Admin});
  define<&empty_trash>(r, {53, "empty_trash", CommandKind::Sync, {}, "휴지통을 모두 비워요.", true, WebList::Admin});
  define<&create_instance>(r, {54, "create_instance", CommandKind::Sync, {"input"}, "", true, WebList::Admin});
  define<&create_instance_from_jar>(r, {55, "create_instance_from_jar", CommandKind::Sync, {"jar_path"},
      "이미 가진 코어 jar로 서버를 만들어요. 아무것도 내려받지 않고, 고른 파일을 새 폴더로 복사한 뒤 파일 "
      "이름과 jar 안의 정보로 코어 종류와 버전을 최대한 알아내요."});
  // Like renaming, this edits one server through an input object, so its id is again given as
  // "input.id".
  define<&update_launch_settings>(r, {57, "update_launch_settings", CommandKind::Sync, {"input"}, "", true,
      WebList::Server, "input.id"});
  // Stands without a WebList value on purpose, as its description explains; giving it one would
  // open a free-form command line to the web. set_start_script below is held back in the same way,
  // and the two settings exclude each other.
  define<&set_custom_command>(r, {58, "set_custom_command", CommandKind::Sync, {"id", "command"},
      "직접 쓴 시작 명령을 저장해요. 비우면 자동 명령으로 돌아가요. 이 명령은 웹 허용 목록에 들어가면 안 "
      "돼요: 인자가 어떤 허용 목록도 거치지 않으니, 웹의 관리자가 이 컴퓨터에서 낯선 코드를 돌리게 할 수 있어요."});
  define<&set_start_script>(r, {59, "set_start_script", CommandKind::Async, {"id", "script"},
      "시작 파일을 정해요. 비우면 시작 파일을 쓰지 않아요. 정하면 직접 쓴 시작 명령은 지워져요: 둘 중 하나만 "
      "쓰이니까요. set_custom_command와 같은 까닭으로 웹 허용 목록에 없어요. 고르는 사람이 이 컴퓨터 앞에 "
      "있으니 파일의 지금 내용을 믿고 기록해요."});
  define<&list_start_scripts>(r, {60, "list_start_scripts", CommandKind::Async, {"id"},
      "서버 폴더 맨 위에 있는 시작 파일 후보예요: .sh 파일이에요. 패널 서버에는 없어요."});
  define<&open_server_folder>(r, {61, "open_server_folder", CommandKind::Sync, {"id", "inside"},
      "서버 폴더를 파일 관리자로 열어요. 상위 폴더에서 서버 폴더를 골라 보여 주는 대신 폴더 안을 열어요. "
      "창에서만 의미가 있어서 웹 허용 목록에 없어요."});
  // This switch and the next change a single flag of one server, so they are listed for
  // WebList::Server with the id taken straight from the arguments.
  define<&set_start_with_app>(r, {69, "set_start_with_app", CommandKind::Sync, {"id", "on"},
      "앱과 함께 이 서버를 켤지 정해요.", true, WebList::Server, "id"});
  define<&set_crash_restart>(r, {70, "set_crash_restart", CommandKind::Sync, {"id", "on"},
      "크래시로 꺼졌을 때 서버를 다시 켤지 정해요.", true, WebList::Server, "id"});
}

}  // namespace ov
