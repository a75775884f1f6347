// A player's saved data: where they stand, their state, and the inventory in
// the game's slot layout with item names and pictures.
import { useEffect, useState } from "react";
import type { InventoryItem, PlayerSnapshot } from "../../bindings";
import { msg, translate } from "../../i18n/runtime";
import { SheetFrame } from "../../shell/SheetFrame";
import { contentApi } from "../api";
import { shortDateTime } from "../format";
import { heads } from "../live";

// both only grow while the window lives
const itemNames = new Map<string, string>();
const itemIcons = new Map<string, string>();

const ARMOUR: [number, string][] = [[103, msg("머리")], [102, msg("가슴")], [101, msg("다리")], [100, msg("발")]];
const OFF_HAND = -106;
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

export function itemLabel(id: string): string {
  return itemNames.get(id) || id.replace(/^minecraft:/, "");
}

/** Asks for what the maps do not hold yet; a failure adds nothing (icons: empty, so not asked again). */
export async function learnItems(version: string, ids: readonly string[]): Promise<void> {
  const distinct = [...new Set(ids)];
  const unnamed = distinct.filter((id) => !itemNames.has(id));
  const unpictured = distinct.filter((id) => !itemIcons.has(id));
  await Promise.all([
    unnamed.length && contentApi.itemNames
      ? contentApi.itemNames(version, unnamed).then((found) => Object.entries(found).forEach(([id, name]) => itemNames.set(id, name)), () => {})
      : null,
    unpictured.length && contentApi.itemIcons
      ? contentApi.itemIcons(version, unpictured).then((found) => found, () => ({} as Record<string, string>))
        .then((found) => unpictured.forEach((id) => itemIcons.set(id, found[id] ?? "")))
      : null,
  ]);
}

function Slot({ item, mark }: { item?: InventoryItem; mark?: string }) {
  if (!item) return <span className="slot empty">{mark ? translate(mark) : ""}</span>;
  const icon = itemIcons.get(item.id);
  const tip = item.count > 1 ? `${itemLabel(item.id)} ×${item.count}` : itemLabel(item.id);
  return (
    <span className="slot" data-tip={tip} data-item={item.id}>
      {icon ? <img src={icon} alt="" /> : <span className="unknown">?</span>}
      {item.count > 1 && <small className="count">{item.count}</small>}
    </span>
  );
}

export function PlayerDetail({ snapshot, version, onClose }: { snapshot: PlayerSnapshot; version: string; onClose(): void }) {
  const [, setLearned] = useState(0);
  useEffect(() => {
    let live = true;
    void learnItems(version, snapshot.inventory.map((i) => i.id)).then(() => live && setLearned((n) => n + 1));
    return () => { live = false; };
  }, [snapshot, version]);

  const bySlot = new Map(snapshot.inventory.map((i) => [i.slot, i]));
  const head = heads.byId.get(snapshot.uuid);
  const missing = [...new Set(snapshot.inventory.filter((i) => itemIcons.has(i.id) && !itemIcons.get(i.id)).map((i) => itemLabel(i.id)))];
  const facts: [string, string][] = [
    [translate("좌표"), snapshot.position.map((v) => Math.round(v)).join(", ")],
    [translate("체력"), snapshot.health.toFixed(1)],
    [translate("배고픔"), String(snapshot.food)],
    [translate("경험치 레벨"), String(snapshot.experienceLevel)],
    [translate("게임 모드"), snapshot.gameMode],
  ];
  return (
    <SheetFrame size="middle" title={translate("저장된 플레이어 데이터")} onClose={onClose} className="player-detail">
      <div className="detail-head">
        {head && <img className="big-head" src={head} alt="" width={64} height={64} />}
        <small className="muted">
          {snapshot.dimension || translate("차원 정보 없음")}
          {snapshot.modifiedAt > 0 && <> · {shortDateTime(snapshot.modifiedAt)} {translate("기준")}</>}
        </small>
      </div>
      <dl className="detail-facts">
        {facts.map(([label, value]) => <div key={label}><dt>{label}</dt><dd>{value}</dd></div>)}
      </dl>
      {snapshot.inventory.length > 0 && (
        <div className="inventory">
          <div className="inventory-top">
            <div>
              <div className="slot-row">{ARMOUR.map(([slot, mark]) => <Slot key={slot} item={bySlot.get(slot)} mark={mark} />)}</div>
              <small className="muted">{translate("방어구")}</small>
            </div>
            <div>
              <div className="slot-row"><Slot item={bySlot.get(OFF_HAND)} mark={msg("왼손")} /></div>
              <small className="muted">{translate("왼손")}</small>
            </div>
          </div>
          <div className="slot-grid">{range(9, 35).map((slot) => <Slot key={slot} item={bySlot.get(slot)} />)}</div>
          <div className="slot-grid hotbar">{range(0, 8).map((slot) => <Slot key={slot} item={bySlot.get(slot)} />)}</div>
          {missing.length > 0 && <p className="muted missing-pictures">? {missing.join(" · ")}</p>}
        </div>
      )}
    </SheetFrame>
  );
}
