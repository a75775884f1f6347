// Lag findings in words, with the remedy each one offers. Console commands are
// built from add-on data only when every piece of it is a plain identifier or
// an integer, so a world or entity name can never add to the command.
import type { LagFinding } from "../bindings";
import { msg, translate } from "../i18n/runtime";

export type FindingAction =
  | { kind: "overview" }
  | { kind: "properties" }
  | { kind: "copy"; command: string }
  | { kind: "console"; command: string; question: string };

export interface DescribedFinding {
  title: string;
  detail: string;
  action: FindingAction | null;
}

const IDENTIFIER = /^[a-z0-9_.-]+:[a-z0-9_./-]+$/;

function grouped(n: number): string {
  return new Intl.NumberFormat("ko-KR").format(Math.round(n));
}

function gb(mib: number): string {
  return `${(mib / 1024).toFixed(1)} GB`;
}

export function dimensionOf(world: string | null | undefined): string {
  const name = world ?? "";
  if (name.endsWith("_nether")) return "minecraft:the_nether";
  if (name.endsWith("_the_end")) return "minecraft:the_end";
  if (name.includes(":")) return name;
  return "minecraft:overworld";
}

function isInteger(n: number | null | undefined): n is number {
  return typeof n === "number" && Number.isInteger(n);
}

/** The teleport command, or null when the finding's data is not plain. */
export function teleportCommand(world: string | null | undefined, x: number | null | undefined, z: number | null | undefined): string | null {
  const dim = dimensionOf(world);
  if (!IDENTIFIER.test(dim) || !isInteger(x) || !isInteger(z)) return null;
  return `execute in ${dim} run tp @s ${x} ~ ${z}`;
}

function clearChunkCommand(f: LagFinding): string | null {
  const dim = dimensionOf(f.world);
  if (!IDENTIFIER.test(dim) || !f.subject || !IDENTIFIER.test(f.subject) || !isInteger(f.x) || !isInteger(f.z)) return null;
  return `execute in ${dim} run kill @e[type=${f.subject},x=${f.x - 8},y=-64,z=${f.z - 8},dx=16,dy=400,dz=16]`;
}

export function describeLagFinding(f: LagFinding): DescribedFinding {
  const v = f.value ?? 0;
  const l = f.limit ?? 0;
  const place = `${f.world || "world"} ${f.x ?? 0}, ${f.z ?? 0}`;
  switch (f.kind) {
    case "hotspot": {
      let action: FindingAction | null = null;
      if (f.x !== null && f.z !== null && f.subject && IDENTIFIER.test(f.subject)) {
        if (f.subject === "minecraft:item") {
          const command = clearChunkCommand(f);
          if (command) action = { kind: "console", command, question: translate("{0} 근처 청크 하나의 떨어진 아이템을 전부 지워요. 사람이 방금 떨어뜨린 것도 사라져요.", [place]) };
        } else {
          const command = teleportCommand(f.world, f.x, f.z);
          if (command) action = { kind: "copy", command };
        }
      }
      return {
        title: translate("한 청크에 개체 {0}개", [grouped(v)]),
        detail: translate("{0} 근처 · 대부분 {1}. 몹 농장이나 아이템 무더기일 가능성이 커요. 가서 정리하거나 농장을 잠시 꺼 주세요.", [place, f.subject ?? ""]),
        action,
      };
    }
    case "items":
      return {
        title: translate("떨어진 아이템 {0}개", [grouped(v)]),
        detail: translate("농장 출구가 막혔거나 아이템이 쌓이는 곳이 있어요. 5분 뒤 저절로 사라지지만 계속 생기면 그 자리를 찾아야 해요."),
        action: { kind: "console", command: "kill @e[type=minecraft:item]", question: translate("모든 월드의 떨어진 아이템을 전부 지워요. 사람이 방금 떨어뜨린 것도 사라져요.") },
      };
    case "one-kind":
      return { title: translate("{0} {1}마리", [f.subject ?? "", grouped(v)]), detail: translate("한 종류가 유난히 많아요. 농장이 너무 크거나 번식이 안 멈춘 거예요. 몰린 곳을 찾아 줄여 주세요."), action: null };
    case "entities":
      return { title: translate("개체가 모두 {0}개", [grouped(v)]), detail: translate("여기저기 조금씩 퍼져 있어요. 옆의 종류별 목록에서 무엇이 많은지 보고, 안 쓰는 농장·주민을 줄여 주세요."), action: null };
    case "entity-growth":
      return { title: translate("지난 30분 사이 개체 {0} → {1}", [grouped(l), grouped(v)]), detail: translate("무언가 계속 늘고 있어요. 번식 농장이나 스포너, 아이템이 쌓이는 곳을 확인해 주세요."), action: null };
    case "chunks":
      return {
        title: translate("불러온 청크 {0}개", [grouped(v)]),
        detail: translate("접속자와 시야 거리로 셈하면 {0}개쯤이면 돼요. 청크 로더(모드)나 강제로 불러 둔 청크(forceload)가 있을 수 있어요.", [grouped(l)]),
        action: { kind: "copy", command: "forceload query" },
      };
    case "view-distance":
      return {
        title: translate("시야 거리 {0}", [Math.round(v)]),
        detail: translate("{0} 이하로 낮추면 사람마다 불러오는 청크가 크게 줄어요. 서버 설정의 view-distance예요. 다음 시작부터 적용돼요.", [Math.round(l)]),
        action: { kind: "properties" },
      };
    case "simulation-distance":
      return {
        title: translate("시뮬레이션 거리 {0}", [Math.round(v)]),
        detail: translate("{0} 이하로 낮추면 몹·작물이 움직이는 범위가 줄어 틱이 가벼워져요. 서버 설정의 simulation-distance예요.", [Math.round(l)]),
        action: { kind: "properties" },
      };
    case "heap":
      return {
        title: translate("메모리 {0}% 사용", [Math.round(v)]),
        detail: translate("한도 {0}에 가까워서 GC가 자주 돌아 틱이 멈칫해요. 개요에서 메모리를 올리거나, 위의 개체·청크를 줄여 주세요.", [gb(l)]),
        action: { kind: "overview" },
      };
    case "machine-memory":
      return {
        title: translate("서버 메모리 {0}가 컴퓨터 램 {1}에 가까워요", [gb(v), gb(l)]),
        detail: translate("윈도우가 쓸 몫이 모자라면 컴퓨터 전체가 느려져요. 2 GB는 남겨 주세요."),
        action: { kind: "overview" },
      };
    case "cpu":
      return { title: translate("CPU {0}%", [Math.round(v)]), detail: translate("로컬 CPU를 거의 다 쓰고 있어요. 게임 자체나 다른 서버가 같이 도는 건 아닌지 봐 주세요."), action: null };
    case "aikar":
      return {
        title: translate("Aikar 플래그를 켜 보세요"),
        detail: translate("메모리가 4 GB 이상인데 G1 조정 옵션이 없어요. 개요의 JVM 옵션에서 Aikar 프리셋을 누르면 GC 멈칫거림이 줄어요. 다음 시작부터 적용돼요."),
        action: { kind: "overview" },
      };
    default:
      return { title: f.kind, detail: "", action: null };
  }
}

export const ACTION_LABELS = { overview: msg("개요 열기"), properties: msg("서버 설정 열기"), copy: msg("명령 복사"), console: msg("지우기") } as const;
