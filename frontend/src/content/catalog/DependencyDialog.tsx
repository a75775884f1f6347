// The dialog before a project goes in with what it needs: the required ones
// fixed and ticked, the optional ones to choose, the present ones listed.
import { Check, Package } from "lucide-react";
import { useState } from "react";
import type { CatalogHit, DependencyInfo, InstallPlan } from "../../bindings";
import { translate } from "../../i18n/runtime";
import { SheetFrame } from "../../shell/SheetFrame";
import { dependencyChoice } from "../addons/model";

function DependencyCard({ dep, ticked, onToggle }: { dep: DependencyInfo; ticked?: boolean; onToggle?(): void }) {
  const body = (
    <>
      {dep.iconUrl ? <img src={dep.iconUrl} alt="" width={32} height={32} /> : <Package size={20} />}
      <span className="row-main"><strong>{dep.title}</strong><small className="muted">{dep.versionName || dep.fileName}</small></span>
      {ticked !== undefined && <span className={`tick${ticked ? " on" : ""}`}>{ticked && <Check size={14} />}</span>}
    </>
  );
  return onToggle
    ? <button type="button" className="dep-card" role="checkbox" aria-checked={ticked} data-project={dep.projectId} onClick={onToggle}>{body}</button>
    : <div className="dep-card" role={ticked !== undefined ? "checkbox" : undefined} aria-checked={ticked} aria-disabled={ticked !== undefined || undefined} data-project={dep.projectId}>{body}</div>;
}

export function DependencyDialog({ hit, plan, busy, onCancel, onInstall }: {
  hit: CatalogHit;
  plan: InstallPlan;
  busy: boolean;
  onCancel(): void;
  onInstall(chosen: string[]): void;
}) {
  const choice = dependencyChoice(plan.dependencies);
  const [chosen, setChosen] = useState<Set<string>>(choice.ticked);
  const flip = (id: string) => setChosen((old) => {
    const next = new Set(old);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  });
  const optionalChosen = choice.optional.filter((d) => chosen.has(d.projectId)).length;
  const count = choice.required.length + optionalChosen + 1;
  const byId = new Map(plan.dependencies.map((d) => [d.projectId, d]));
  return (
    <SheetFrame size="middle" title={translate("함께 필요한 것이 있어요")} onClose={onCancel} locked={busy} className="dependency-dialog">
      <p className="lead"><strong>{hit.title}</strong>{translate("은(는) 혼자서는 켜지지 않아요. 아래를 함께 넣어요.")}</p>
      {choice.required.length > 0 && (
        <section className="dep-group required">
          <h3>{translate("꼭 필요")} <em className="count">{choice.required.length}</em></h3>
          {choice.required.map((d) => <DependencyCard key={d.projectId} dep={byId.get(d.projectId)!} ticked />)}
        </section>
      )}
      {choice.optional.length > 0 && (
        <section className="dep-group optional">
          <h3>{translate("없어도 됨")} <em className="count">{choice.optional.length}</em> <small className="muted">{translate("눌러서 고르세요")}</small></h3>
          {choice.optional.map((d) => <DependencyCard key={d.projectId} dep={byId.get(d.projectId)!} ticked={chosen.has(d.projectId)} onToggle={busy ? undefined : () => flip(d.projectId)} />)}
        </section>
      )}
      {choice.present.length > 0 && (
        <section className="dep-group present">
          <h3>{translate("이미 들어 있어요")} <em className="count">{choice.present.length}</em></h3>
          {choice.present.map((d) => <DependencyCard key={d.projectId} dep={byId.get(d.projectId)!} />)}
        </section>
      )}
      <footer className="sheet-footer">
        <button type="button" className="btn primary" disabled={busy} onClick={() => onInstall([...chosen].filter((id) => byId.has(id)))}>
          {busy ? translate("설치하는 중…") : translate("{0}개 설치", [count])}
        </button>
      </footer>
    </SheetFrame>
  );
}
