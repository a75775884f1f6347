// Hints for the console's command field: the server's command tree when its
// add-on wrote one, else its flat list, else the built-in list.
import { msg, translate } from "../i18n/runtime";

export interface CommandNode {
  kind: string;
  name?: string | null;
  children: number[];
  redirect?: number | null;
  from?: string | null;
}

export interface ServerCommand {
  name: string;
  usage?: string | null;
  from?: string | null;
  args: string[];
}

export interface CommandBook {
  nodes: CommandNode[];
  flat: ServerCommand[];
}

export interface Hint {
  text: string;
  hint: string;
}

interface Builtin {
  name: string;
  player: boolean;
  hint: string;
}

const b = (name: string, hint: string, player = false): Builtin => ({ name, player, hint });

export const builtinConsoleCommands: Builtin[] = [
  b("help", msg("명령 목록")), b("list", msg("접속자 보기")), b("say", msg("모두에게 알리기")),
  b("tell", msg("귓속말"), true), b("tp", msg("순간이동"), true), b("gamemode survival", msg("서바이벌로"), true),
  b("gamemode creative", msg("크리에이티브로"), true), b("gamemode spectator", msg("관전자로"), true),
  b("give", msg("아이템 주기"), true), b("kick", msg("내보내기"), true), b("ban", msg("차단"), true),
  b("pardon", msg("차단 풀기")), b("op", msg("관리자로"), true), b("deop", msg("관리자 해제"), true),
  b("whitelist add", msg("화이트리스트 추가")), b("whitelist reload", msg("화이트리스트 다시 읽기")),
  b("time set day", msg("낮으로")), b("time set night", msg("밤으로")), b("weather clear", msg("날씨 맑게")),
  b("difficulty", msg("난이도")), b("gamerule", msg("게임 규칙")), b("seed", msg("시드 보기")),
  b("save-all", msg("지금 저장")), b("stop", msg("서버 정지")),
];

export const pumpkinConsoleCommands: Builtin[] = [
  b("tps", msg("TPS 보기")), b("plugins", msg("플러그인 목록")), b("plugin reload", msg("플러그인 다시 읽기")), b("pumpkin", msg("서버 정보")),
];

const PLAYER_ARGS = new Set(["target", "targets", "player", "players"]);
const LIMIT = 8;

function candidates(nodes: CommandNode[], at: number): CommandNode[] {
  const node = nodes[at];
  if (!node) return [];
  if (node.children.length > 0 || node.redirect === undefined || node.redirect === null) return node.children.map((i) => nodes[i]).filter(Boolean);
  return (nodes[node.redirect]?.children ?? []).map((i) => nodes[i]).filter(Boolean);
}

function indexOf(nodes: CommandNode[], node: CommandNode): number {
  return nodes.indexOf(node);
}

export function completeCommand(input: string, book: CommandBook, players: readonly string[], pumpkin = false): Hint[] {
  let text = input.replace(/^\s+/, "");
  if (text.startsWith("/")) text = text.slice(1);
  if (!text) return [];
  const out: Hint[] = [];
  const builtinHint = (name: string) => builtinConsoleCommands.find((c) => c.name === name)?.hint;

  if (book.nodes.length > 0) {
    const pieces = text.split(" ");
    const partial = text.endsWith(" ") ? "" : (pieces.pop() ?? "").toLowerCase();
    const words = pieces.filter((p) => p !== "");
    const prefix = text.slice(0, text.length - (text.endsWith(" ") ? 0 : partial.length));
    let at = 0;
    for (const word of words) {
      const options = candidates(book.nodes, at);
      const next =
        options.find((n) => n.kind === "literal" && (n.name ?? "").toLowerCase() === word.toLowerCase()) ??
        options.find((n) => n.kind === "argument");
      if (!next) return [];
      at = indexOf(book.nodes, next);
    }
    const options = candidates(book.nodes, at);
    for (const node of options) {
      const name = node.name ?? "";
      if (node.kind === "literal" && name.toLowerCase().startsWith(partial)) {
        const own = at === 0 ? builtinHint(name) : undefined;
        out.push({ text: prefix + name, hint: own ? translate(own) : (node.from ?? "") });
      } else if (node.kind === "argument" && PLAYER_ARGS.has(name)) {
        for (const p of players) if (p.toLowerCase().startsWith(partial)) out.push({ text: prefix + p, hint: translate("접속 중") });
      }
    }
    if (out.length === 0 && partial === "") {
      const arg = options.find((n) => n.kind === "argument");
      if (arg) out.push({ text: "", hint: translate("<{0}> 을(를) 입력해주세요", [arg.name || translate("값")]) });
    }
    return out.slice(0, LIMIT);
  }

  const lower = text.toLowerCase();
  if (!text.includes(" ")) {
    const source: Hint[] =
      book.flat.length > 0
        ? book.flat.map((c) => ({ text: c.name, hint: builtinHint(c.name) ? translate(builtinHint(c.name)!) : (c.from || c.usage || "") }))
        : [...builtinConsoleCommands, ...(pumpkin ? pumpkinConsoleCommands : [])].map((c) => ({ text: c.name, hint: translate(c.hint) }));
    return source.filter((h) => h.text.toLowerCase().startsWith(lower)).slice(0, LIMIT);
  }
  const cut = text.lastIndexOf(" ");
  const head = text.slice(0, cut);
  const partial = text.slice(cut + 1).toLowerCase();
  const command = head.split(" ")[0].toLowerCase();
  const entry = book.flat.find((c) => c.name.toLowerCase() === command);
  if (entry && head.trim().toLowerCase() === command) {
    for (const a of entry.args) if (a.toLowerCase().startsWith(partial)) out.push({ text: `${head} ${a}`, hint: entry.from ?? "" });
  }
  const wantsPlayer =
    (entry?.usage && /<(target|targets|player|players)>/.test(entry.usage)) ||
    builtinConsoleCommands.some((c) => c.player && head.toLowerCase().startsWith(c.name));
  if (wantsPlayer) {
    for (const p of players) if (p.toLowerCase().startsWith(partial)) out.push({ text: `${head} ${p}`, hint: translate("접속 중") });
  }
  return out.slice(0, LIMIT);
}
