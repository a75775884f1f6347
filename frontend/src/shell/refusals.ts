// The back end's refusals of a form's save that are about one field, each to
// the field it names: the form shows such a refusal by that field. They are
// the back end's sentences, translated as its other texts are.

export type TaskField = "name" | "kind" | "server" | "command" | "message" | "schedule" | "time" | "interval";
export const TASK_REFUSALS: Readonly<Record<string, TaskField>> = {
  "작업 이름을 적어주세요.": "name",
  "알 수 없는 작업 종류예요.": "kind",
  "명령어를 보낼 서버를 선택해주세요.": "server",
  "백업할 서버를 선택해주세요.": "server",
  "보낼 명령어를 적어주세요.": "command",
  "알릴 내용을 적어주세요.": "message",
  "알 수 없는 되풀이 방식이에요.": "schedule",
  "시각을 24시간 형식(예: 04:30)으로 적어주세요.": "time",
  "몇 분마다 할지 정해주세요.": "interval",
};

export type AccountField = "name" | "password" | "role";
export const ACCOUNT_REFUSALS: Readonly<Record<string, AccountField>> = {
  "계정 이름을 입력해주세요.": "name",
  "권한은 관리자 또는 매니저예요.": "role",
  "새 계정에는 비밀번호가 필요해요.": "password",
  "비밀번호는 8자 이상으로 정해주세요.": "password",
};

export const BOOKMARK_REFUSALS: Readonly<Record<string, "name" | "dimension">> = {
  "북마크 이름은 1~60자로 입력해주세요.": "name",
  "차원은 오버월드·네더·엔드 중 하나여야 해요.": "dimension",
};

// a Claude account's name
export const AGENT_ACCOUNT_REFUSALS: Readonly<Record<string, "name">> = { "계정 이름은 1~40글자로 적어주세요.": "name" };

/** Every sentence above, for the check that each is a row of the back end's English table. */
export const FIELD_REFUSALS: readonly string[] = [TASK_REFUSALS, ACCOUNT_REFUSALS, BOOKMARK_REFUSALS, AGENT_ACCOUNT_REFUSALS].flatMap((t) => Object.keys(t));
