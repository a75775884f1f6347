// The rows of the Claude panes in the command table. None is on a web list
// or behind an MCP tool: they run programs and read files of this computer.
#include "agents/attachments.hpp"
#include "agents/agent_folders.hpp"
#include "agents/chat.hpp"
#include "agents/claude_accounts.hpp"
#include "agents/terminal.hpp"
#include "commands/define.hpp"

namespace ov {

void register_claude_commands(Registry& r) {
  using namespace agents;
  using C = CommandKind;
  define<&claude_info>(r, {174, "claude_info", C::Sync, {"server"},
      "서버 하나의 Claude 에이전트 터미널이에요. 이 터미널의 명령 다섯은 웹 허용 목록에 하나도 없어요: 이 "
      "컴퓨터에서 프로그램을 돌리니까요."});
  define<&claude_open>(r, {175, "claude_open", C::Sync, {"server", "fresh", "cols", "rows"}});
  define<&claude_write>(r, {176, "claude_write", C::Sync, {"id", "data"}});
  define<&claude_resize>(r, {177, "claude_resize", C::Sync, {"id", "cols", "rows"}});
  define<&claude_backlog>(r, {178, "claude_backlog", C::Sync, {"id"}});
  define<&claude_close>(r, {179, "claude_close", C::Sync, {"id"}, "", false, WebList::None, "", "", true});
  define<&claude_chat_state>(r, {180, "claude_chat_state", C::Sync, {"server"},
      "대화 칸이 보는 것: 이 서버에 살아 있는 대화와 아직 답하지 않은 허락 묻기들이에요. 웹 허용 목록에 없어요."});
  define<&claude_chat_open>(r, {181, "claude_chat_open", C::Sync, {"server", "fresh", "mode", "model"},
      "\"claude -p\"를 stream-json 출력으로 띄워 대화를 시작해요. 나오는 줄은 `claude-chat` 이벤트로 와요."});
  define<&claude_chat_send>(r, {182, "claude_chat_send", C::Sync, {"id", "content"},
      "말을 보내요. `content`는 그냥 글이거나 내용 조각 목록의 JSON 글이에요."});
  define<&claude_chat_answer>(r, {183, "claude_chat_answer", C::Sync,
      {"id", "request_id", "allow", "input", "permissions", "message"},
      "허락 묻기에 답해요. 오가는 JSON은 글로 담아요."});
  define<&claude_chat_interrupt>(r, {184, "claude_chat_interrupt", C::Sync, {"id"}, "쓰고 있는 답을 멈춰요."});
  define<&claude_chat_mode>(r, {185, "claude_chat_mode", C::Sync, {"id", "mode"},
      "대화의 허락 방식을 바꿔요: \"default\", \"acceptEdits\", \"bypassPermissions\"."});
  define<&claude_chat_model>(r, {186, "claude_chat_model", C::Sync, {"id", "model"},
      "대화의 모델을 바꿔요. 비우면 기본 모델이에요."});
  define<&claude_chat_history>(r, {187, "claude_chat_history", C::Sync, {"server"},
      "마지막 대화 기록(가장 최근 세션)의 줄들이에요."});
  define<&claude_chat_close>(r, {188, "claude_chat_close", C::Sync, {"id"}, "대화를 끝내요.", false, WebList::None,
      "", "", true});
  define<&claude_term::open_agent_folder>(r, {189, "claude_open_folder", C::Sync, {"server"},
      "이 서버의 에이전트 폴더(사용자 문서 폴더의 Drovank 폴더 안, 서버 이름의 폴더)를 파일 관리자로 열어요."});
  define<&claude_accounts::list_claude_accounts>(r, {190, "claude_accounts", C::Sync, {"server"}});
  define<&claude_term::claude_attach_paths>(r, {191, "claude_attach_paths", C::Sync, {"server", "paths"},
      "이 컴퓨터의 파일들을 대화에 붙여요(끌어다 놓기·클립 단추). 폴더는 거절해요. 돌려주는 것은 작업 폴더 "
      "기준 상대 경로들이에요."});
  define<&claude_term::claude_attach_bytes>(r, {192, "claude_attach_bytes", C::Sync, {"server", "name", "data"},
      "경로가 없는 붙여 넣은 파일을 대화에 붙여요. `data`는 base64예요."});
  define<&claude_accounts::add_claude_account>(r, {193, "claude_account_add", C::Sync, {"name"}});
  define<&claude_accounts::rename_claude_account>(r, {194, "claude_account_rename", C::Sync, {"id", "name"}});
  define<&claude_accounts::remove_claude_account>(r, {195, "claude_account_remove", C::Sync, {"id"},
      "계정을 지워요. 그 계정으로 돌고 있는 세션은 끝내지 않아요. 다음에 열 때 기본 계정으로 돌아가요."});
  define<&claude_accounts::use_claude_account>(r, {196, "claude_account_use", C::Sync, {"server", "id"},
      "이 서버가 쓰는 계정을 바꿔요. 돌고 있는 세션은 끝나고, 다음에 열면 새 계정으로 같은 대화를 이어가요."});
}

}  // namespace ov
