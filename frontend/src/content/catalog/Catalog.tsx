// The catalog page that searches Modrinth for add-ons fitting the open server,
// and the project page of one hit; both stand in place of the add-ons tab.
import {
  ArrowLeft, ChevronLeft, ChevronRight, Coins, Cog, Compass, Cpu, Gamepad, Gauge, Ghost, Library, MessageSquare, Mountain, Package, Search,
  ShieldCheck, Skull, Sparkles, Sword, Truck, Utensils, Wand, Wrench, type LucideIcon,
} from "lucide-react";
import { CoreMark } from "../../servers/CoreMark";
import { memo, useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import type { AddonVersion, CatalogHit, ProjectDetail } from "../../bindings";
import { errorText } from "../../bridge";
import { formatRelativeTime, msg, translate } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { LongList } from "../../shell/LongList";
import { clearError, showError } from "../../shell/notices";
import { useStore } from "../../store";
import { modpackState } from "../../modpack/model";
import { keepModpackHits, modpackSearch, sentModpackQuery } from "../../create/modpackSearch";
import { coreAddonKind } from "../addons/model";
import { contentApi } from "../api";
import { shortDateTime } from "../format";
import { compactCount } from "../addons/model";
import { CATEGORIES, fitOf, isReleaseVersion, LOADER_TAGS, loaderName, ownCoreFirst, progressText, sideOf, versionSpan, type Progress } from "./model";
import { keepLinksOutside, openOutside, sanitizeHtml } from "./sanitize";

export interface CatalogContext {
  server: ServerRow;
  /** project ids of the installed add-ons (from their metadata) */
  installed: ReadonlySet<string>;
  installing: ReadonlySet<string>;
  progress: ReadonlyMap<string, Progress>;
  install(hit: CatalogHit): void;
  installVersion(hit: CatalogHit, version: AddonVersion): void;
  /** the installed file of a project, if any, with its version */
  installedFile(projectId: string): { fileName: string; version: string } | null;
  /** "받기" of a modpack: the pack goes to the modpack sheet */
  takeModpack(projectId: string): void;
}

const RAIL_SHORT = 8;

const CATEGORY_ICONS: Record<string, LucideIcon> = {
  "game-mechanics": Cog, economy: Coins, management: ShieldCheck, technology: Cpu, utility: Wrench, library: Library, magic: Wand,
  adventure: Compass, mobs: Skull, minigame: Gamepad, storage: Package, worldgen: Mountain, social: MessageSquare,
  transportation: Truck, food: Utensils, equipment: Sword, decoration: Sparkles, optimization: Gauge, cursed: Ghost,
};

function CategoryIcon({ id }: { id: string }) {
  const Icon = CATEGORY_ICONS[id];
  return Icon ? <Icon size={13} aria-hidden="true" /> : null;
}
const PAGE_STEP = 40;

function LoaderChips({ loaders, core, max = RAIL_SHORT }: { loaders: readonly string[]; core: string; max?: number }) {
  const ordered = ownCoreFirst(loaders, core);
  return (
    <span className="loader-chips">
      {ordered.slice(0, max).map((l) => {
        const mark = loaderName(l);
        return <span key={l} className="chip loader-chip" data-loader={l}>{mark && <CoreMark core={mark} size={11} />}{l}</span>;
      })}
      {ordered.length > max && <span className="chip">+{ordered.length - max}</span>}
    </span>
  );
}

function FitBadge({ versions, serverVersion }: { versions: readonly string[]; serverVersion: string }) {
  const fit = fitOf(versions, serverVersion);
  if (!fit) return null;
  return fit.kind === "supports"
    ? <span className="fit-badge ok">{translate("{0} 지원", [fit.version])}</span>
    : <span className="fit-badge warn-text">{translate("{0}까지", [fit.version])}</span>;
}

function InstallState({ hit, context, onPage }: { hit: CatalogHit; context: CatalogContext; onPage?: boolean }) {
  if (context.installed.has(hit.projectId)) return <span className="chip installed-chip">{translate("설치됨")}</span>;
  if (context.installing.has(hit.projectId)) {
    const text = progressText(context.progress.get(hit.projectId));
    return <button type="button" className="btn" disabled>{text ? translate("다운로드 {0}", [text]) : translate("설치 중…")}</button>;
  }
  if (hit.installable || onPage) return <button type="button" className="btn primary" onClick={() => context.install(hit)}>{translate("설치")}</button>;
  return <button type="button" className="btn" onClick={() => openOutside(hit.pageUrl)}>{translate("페이지 열기")}</button>;
}

function unixSeconds(date: string | number | null | undefined): number {
  if (typeof date === "number") return date;
  if (!date) return 0;
  const t = Date.parse(date);
  return Number.isNaN(t) ? 0 : Math.floor(t / 1000);
}

function Relative({ at }: { at: string | number | null | undefined }) {
  const seconds = unixSeconds(at);
  if (!seconds) return null;
  return <span data-tip={shortDateTime(seconds)}>{formatRelativeTime(seconds)}</span>;
}

/** A result card's icon, title, author, description and counts; `children` add facts. */
function CardMain({ hit, children }: { hit: CatalogHit; children?: ReactNode }) {
  return (
    <>
      {hit.iconUrl ? <img className="card-icon" src={hit.iconUrl} alt="" width={48} height={48} loading="lazy" /> : <span className="card-icon placeholder"><Package size={22} /></span>}
      <div className="card-main">
        <strong className="card-title">{hit.title}</strong>
        {hit.author && <small className="muted"> by {hit.author}</small>}
        <p className="card-description">{hit.description}</p>
        <div className="card-facts">
          {hit.downloads !== null && <span>↓ {compactCount(hit.downloads)}</span>}
          {hit.follows !== null && <span>♥ {compactCount(hit.follows)}</span>}
          {children}
        </div>
      </div>
    </>
  );
}

const hitKey = (hit: CatalogHit) => hit.projectId;

// A card is drawn again only when its hit or the tab's state changes: a scroll
// that only moves it, or hands its place to another hit, leaves the rest alone.
const ResultCard = memo(function ResultCard({ hit, context, onProject }: { hit: CatalogHit; context: CatalogContext; onProject(hit: CatalogHit): void }) {
  const { server } = context;
  return (
    <article className="catalog-card" data-project={hit.projectId}
      onClick={(e) => {
        if (hit.source.toLowerCase() !== "modrinth" || (e.target as Element).closest("button, a")) return;
        onProject(hit);
      }}>
      <CardMain hit={hit}>
        <Relative at={hit.updatedAt} />
        <LoaderChips loaders={hit.loaders} core={server.core} />
        <span className="mono">{versionSpan(hit.versions)}</span>
      </CardMain>
      <div className="card-side">
        <FitBadge versions={hit.versions} serverVersion={server.version} />
        <InstallState hit={hit} context={context} />
      </div>
    </article>
  );
});

export function CatalogPage({ context, onClose, project, onProject, onProjectClosed }: {
  context: CatalogContext;
  onClose(): void;
  /** the project page shown in place of the results, if any */
  project: CatalogHit | null;
  onProject(hit: CatalogHit): void;
  onProjectClosed(): void;
}) {
  const { server } = context;
  const pluginCore = ["paper", "purpur", "folia", "velocity", "bungeecord"].includes(server.core.toLowerCase());
  const ownVersion = isReleaseVersion(server.version) ? server.version : "";
  const [query, setQuery] = useState("");
  const [searched, setSearched] = useState<string | null>(null);
  const [category, setCategory] = useState<string | null>(null);
  const [versions, setVersions] = useState<string[]>(ownVersion ? [ownVersion] : []);
  const [options, setOptions] = useState<string[]>(ownVersion ? [ownVersion] : []);
  const [expanded, setExpanded] = useState(false);
  const [hits, setHits] = useState<CatalogHit[]>([]);
  const [page, setPage] = useState(0);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(false);
  const [kind, setKind] = useState<"addon" | "modpack">("addon");
  const packs = useStore(modpackSearch).hits;
  const [packsLoading, setPacksLoading] = useState(false);
  const fetching = useStore(modpackState).downloading;
  const box = useRef<HTMLInputElement>(null);
  const latest = useRef(0);
  const withPacks = Boolean(contentApi.searchModpacks) && coreAddonKind(server.core) !== "plugin";

  const searchPacks = useCallback(async (q: string) => {
    clearError();
    setPacksLoading(true);
    setSearched(q);
    sentModpackQuery(q);
    const ticket = ++latest.current;
    try {
      const answer = await contentApi.searchModpacks!(q, 0);
      if (ticket === latest.current) keepModpackHits(answer.hits);
    } catch (error) {
      showError(errorText(error));
    }
    if (ticket === latest.current) setPacksLoading(false);
  }, []);

  const search = useCallback(async (p: number, q: string, cats: string[], vers: string[]) => {
    clearError();
    setLoading(true);
    setSearched(q);
    const ticket = ++latest.current;
    try {
      const answer = await contentApi.searchAddonCatalog!(server.id, q, p, cats, "server", vers, "");
      if (ticket === latest.current) {
        setHits(answer.hits);
        setHasMore(answer.hasMore);
        setPage(answer.page);
      }
    } catch (error) {
      showError(errorText(error));
    }
    if (ticket === latest.current) setLoading(false);
  }, [server.id]);

  useEffect(() => {
    const first = ownVersion ? [ownVersion] : [];
    void search(0, "", [], first);
    box.current?.focus();
    contentApi.listCoreVersions?.(server.core).then((known) => {
      setOptions(ownVersion && !known.includes(ownVersion) ? [ownVersion, ...known] : known);
    }, () => {});
  }, [search, server.core, ownVersion]);

  // typing searches again once it rests
  useEffect(() => {
    if (project || searched === null || query === searched) return;
    const timer = window.setTimeout(() => void (kind === "modpack" ? searchPacks(query) : search(0, query, category ? [category] : [], versions)), 300);
    return () => window.clearTimeout(timer);
  }, [query, searched, project, category, versions, search, kind, searchPacks]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "/" || e.ctrlKey || e.metaKey || e.altKey) return;
      const t = e.target as HTMLElement | null;
      if (t && (t.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(t.tagName))) return;
      e.preventDefault();
      box.current?.focus();
      box.current?.select();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const chooseCategory = (id: string | null) => {
    setCategory(id);
    void search(0, query, id ? [id] : [], versions);
  };
  const tickVersion = (v: string) => {
    const next = versions.includes(v) ? versions.filter((x) => x !== v) : [...versions, v];
    setVersions(next);
    void search(0, query, category ? [category] : [], next);
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void (kind === "modpack" ? searchPacks(query) : search(0, query, category ? [category] : [], versions));
  };
  const chooseKind = (next: "addon" | "modpack") => {
    setKind(next);
    if (next === "modpack" && packs === null) {
      setQuery("");
      void searchPacks("");
    } else {
      // the other kind's last search stays on screen; typing searches that kind
      setSearched(query);
    }
  };
  const closeProject = () => onProjectClosed();

  if (project) return <ProjectPage key={project.projectId} hit={project} context={context} onBack={closeProject} />;

  const shownOptions = expanded ? options : options.slice(0, RAIL_SHORT);
  return (
    <div className="catalog">
      <div className="catalog-head">
        <button type="button" className="btn" onClick={onClose}><ArrowLeft size={14} /> {translate("돌아가기")}</button>
        <h2>
          {kind === "modpack" ? translate("모드팩 찾아보기") : pluginCore ? translate("플러그인 찾아보기") : translate("모드 찾아보기")}
          <small className="muted"> {server.core} {server.version} · {server.name}</small>
        </h2>
        {withPacks && (
          <div className="segmented catalog-kinds" role="tablist">
            <button type="button" role="tab" aria-selected={kind === "addon"} className={kind === "addon" ? "active" : ""} onClick={() => chooseKind("addon")}>{translate("모드")}</button>
            <button type="button" role="tab" aria-selected={kind === "modpack"} className={kind === "modpack" ? "active" : ""} onClick={() => chooseKind("modpack")}>{translate("모드팩")}</button>
          </div>
        )}
        <form className="catalog-search" onSubmit={submit}>
          <Search size={14} />
          <input ref={box} value={query} aria-label={kind === "modpack" ? translate("모드팩 이름으로 찾기") : translate("이름이나 하는 일로 찾기 · 비워 두면 인기순")}
            placeholder={kind === "modpack" ? translate("모드팩 이름으로 찾기") : translate("이름이나 하는 일로 찾기 · 비워 두면 인기순")} onChange={(e) => setQuery(e.target.value)} />
        </form>
      </div>
      {kind === "modpack" ? (
        <section className="catalog-results modpack-results" aria-busy={packsLoading}>
          {packsLoading ? (
            [0, 1, 2, 3].map((i) => <div key={i} className="catalog-card skeleton" />)
          ) : !packs?.length ? (
            <div className="content-empty">
              <Package size={28} />
              <strong>{translate("맞는 모드팩을 찾지 못했어요.")}</strong>
            </div>
          ) : (
            packs.map((hit) => (
              <article key={hit.projectId} className="catalog-card modpack-card" data-project={hit.projectId}>
                <CardMain hit={hit} />
                <div className="card-side">
                  <button type="button" className="btn primary" disabled={fetching !== ""} onClick={() => context.takeModpack(hit.projectId)}>
                    {fetching === hit.projectId ? translate("받는 중…") : translate("받기")}
                  </button>
                </div>
              </article>
            ))
          )}
        </section>
      ) : (
      <div className="catalog-body">
        <aside className="catalog-rail">
          <h3>{translate("카테고리")}</h3>
          <div className="pills">
            <button type="button" className={`pill${category === null ? " on" : ""}`} onClick={() => chooseCategory(null)}>{translate("전체")}</button>
            {CATEGORIES.map((c) => (
              <button key={c.id} type="button" className={`pill${category === c.id ? " on" : ""}`} onClick={() => chooseCategory(c.id)}><CategoryIcon id={c.id} /> {translate(c.label)}</button>
            ))}
          </div>
          <h3>{translate("버전")}</h3>
          <div className="version-rail">
            {shownOptions.map((v) => (
              <label key={v} className="check-row">
                <input type="checkbox" checked={versions.includes(v)} onChange={() => tickVersion(v)} />
                <span>{v}</span>{v === server.version && <small className="muted">{translate("이 서버")}</small>}
              </label>
            ))}
            {options.length > RAIL_SHORT && (
              <button type="button" className="link-button" onClick={() => setExpanded(!expanded)}>
                {expanded ? translate("접기") : translate("더 보기 ({0})", [options.length - RAIL_SHORT])}
              </button>
            )}
          </div>
        </aside>
        <section className="catalog-results" aria-busy={loading}>
          {loading ? (
            [0, 1, 2, 3].map((i) => <div key={i} className="catalog-card skeleton" />)
          ) : hits.length === 0 ? (
            <div className="content-empty">
              <Package size={28} />
              <strong>{translate("맞는 항목을 찾지 못했어요.")}</strong>
              <small>{translate("검색어를 줄이거나 왼쪽에서 버전·갈래를 넓혀 보세요.")}</small>
            </div>
          ) : (
            <LongList items={hits} estimate={112} gap={8} itemKey={hitKey}>
              {(hit) => <ResultCard hit={hit} context={context} onProject={onProject} />}
            </LongList>
          )}
          <nav className="pager">
            <button type="button" className="btn small" disabled={page === 0 || loading} onClick={() => void search(page - 1, query, category ? [category] : [], versions)}>
              <ChevronLeft size={14} /> {translate("이전")}
            </button>
            <span>{page + 1}{translate("쪽")}</span>
            <button type="button" className="btn small" disabled={!hasMore || loading} onClick={() => void search(page + 1, query, category ? [category] : [], versions)}>
              {translate("다음")} <ChevronRight size={14} />
            </button>
          </nav>
        </section>
      </div>
      )}
    </div>
  );
}

type ProjectTab = "overview" | "gallery" | "versions" | "changelog";
const CHANNELS: Record<string, string> = { release: msg("정식"), beta: msg("베타"), alpha: msg("알파") };

function Channel({ channel }: { channel: string }) {
  return <span className={`chip channel ${channel}`}>{CHANNELS[channel] ? translate(CHANNELS[channel]) : channel}</span>;
}

function SideLabel({ detail }: { detail: ProjectDetail }) {
  const side = sideOf(detail.clientSide, detail.serverSide);
  if (!side) return null;
  const text = { client: msg("클라이언트 전용"), server: msg("서버 전용"), both: msg("서버와 클라이언트") }[side];
  return <span className={`side-label ${side === "client" ? "warn-text" : ""}`}>{translate(text)}</span>;
}

function Html({ html, className }: { html: string; className: string }) {
  // cleaned here again: the page never trusts the outside HTML it is given
  // eslint-disable-next-line react/no-danger
  return <div className={className} onClick={keepLinksOutside} dangerouslySetInnerHTML={{ __html: sanitizeHtml(html) }} />;
}

export function ProjectPage({ hit, context, onBack }: { hit: CatalogHit; context: CatalogContext; onBack(): void }) {
  const { server } = context;
  const [tab, setTab] = useState<ProjectTab>("overview");
  const [detail, setDetail] = useState<ProjectDetail | null>(null);
  const [versions, setVersions] = useState<AddonVersion[] | null>(null);
  const [visible, setVisible] = useState(PAGE_STEP);
  const [viewer, setViewer] = useState<number | null>(null);
  const shown = useRef(hit.projectId);

  useEffect(() => {
    shown.current = hit.projectId;
    setTab("overview");
    setDetail(null);
    setVersions(null);
    setVisible(PAGE_STEP);
    const kind = hit.projectType === "mod" ? "mod" : "plugin";
    contentApi.modrinthProjectDetail!(hit.projectId).then(
      (d) => shown.current === hit.projectId && setDetail(d),
      (error) => {
        if (shown.current !== hit.projectId) return;
        showError(errorText(error));
        onBack();
      },
    );
    contentApi.listAddonVersions!(server.id, hit.projectId, kind).then(
      (list) => shown.current === hit.projectId && setVersions(list),
      () => shown.current === hit.projectId && setVersions([]),
    );
  }, [hit.projectId, hit.projectType, server.id, onBack]);

  const installed = context.installed.has(hit.projectId);
  const installing = context.installing.has(hit.projectId);
  const current = context.installedFile(hit.projectId);
  const gallery = detail?.gallery ?? [];
  const changelogs = (versions ?? []).filter((v) => v.changelogHtml);
  const gameVersions = detail?.gameVersions.length ? detail.gameVersions : hit.versions;
  const categories = (detail?.categories ?? []).filter((c) => !LOADER_TAGS.has(c.toLowerCase()));
  const tabs: { id: ProjectTab; label: string }[] = [
    { id: "overview", label: translate("개요") },
    { id: "gallery", label: detail ? `${translate("갤러리")} ${gallery.length}` : translate("갤러리") },
    { id: "versions", label: versions ? `${translate("버전")} ${versions.length}` : translate("버전") },
    { id: "changelog", label: translate("체인지로그") },
  ];
  const links: [string, string | null | undefined][] = [
    [translate("소스"), detail?.sourceUrl], [translate("이슈"), detail?.issuesUrl], [translate("위키"), detail?.wikiUrl], ["Discord", detail?.discordUrl],
  ];

  return (
    <div className="project-page" data-project={hit.projectId}>
      <div className="project-head">
        <button type="button" className="btn" onClick={onBack}><ArrowLeft size={14} /> {translate("목록으로")}</button>
        {(detail?.iconUrl ?? hit.iconUrl) ? <img className="card-icon" src={(detail?.iconUrl ?? hit.iconUrl)!} alt="" width={56} height={56} /> : <span className="card-icon placeholder"><Package size={24} /></span>}
        <div className="project-title">
          <h2>{detail?.title || hit.title}</h2>
          <p className="muted">{detail?.description || hit.description}</p>
          <div className="card-facts">
            <span>{detail?.team.length ? detail.team.join(", ") : hit.author}</span>
            <span>↓ {compactCount(detail?.downloads ?? hit.downloads ?? 0)}</span>
            <span>♥ {compactCount(detail?.followers ?? hit.follows ?? 0)}</span>
            {detail && <span>{translate("업데이트")} <Relative at={detail.updated} /></span>}
            {detail?.license && <span>{detail.license}</span>}
          </div>
          <div className="card-facts">
            {categories.map((c) => {
              const known = CATEGORIES.find((k) => k.id === c);
              return <span key={c} className="chip">{known ? translate(known.label) : c}</span>;
            })}
            <LoaderChips loaders={detail?.loaders ?? hit.loaders} core={server.core} />
            <span className="mono">{versionSpan(gameVersions)}</span>
          </div>
        </div>
        <div className="card-side">
          <FitBadge versions={gameVersions} serverVersion={server.version} />
          <InstallState hit={hit} context={context} onPage />
        </div>
      </div>
      <div className="segmented project-tabs" role="tablist">
        {tabs.map((t) => <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} className={tab === t.id ? "active" : ""} onClick={() => setTab(t.id)}>{t.label}</button>)}
      </div>
      {!detail ? (
        <div className="project-skeleton skeleton" />
      ) : tab === "overview" ? (
        <div className="project-overview">
          {detail.bodyHtml ? <Html className="project-body rich-text" html={detail.bodyHtml} /> : <p className="muted">{translate("본문이 없어요.")}</p>}
          <aside className="project-links">
            <SideLabel detail={detail} />
            <h3>{translate("링크")}</h3>
            {links.filter(([, url]) => url).map(([label, url]) => <button key={label} type="button" className="pill" onClick={() => openOutside(url!)}>{label}</button>)}
            <button type="button" className="pill" onClick={() => openOutside(detail.pageUrl || hit.pageUrl)}>{translate("Modrinth에서 보기")}</button>
          </aside>
        </div>
      ) : tab === "gallery" ? (
        gallery.length === 0 ? <p className="content-empty">{translate("갤러리가 비어 있어요.")}</p> : (
          <div className="gallery">
            {gallery.map((g, i) => (
              <figure key={g.url} onClick={() => setViewer(i)}>
                <img src={g.url} alt={g.title ?? ""} loading="lazy" />
                {(g.title || g.description) && <figcaption><strong>{g.title}</strong> {g.description}</figcaption>}
              </figure>
            ))}
          </div>
        )
      ) : tab === "versions" ? (
        !versions?.length ? <p className="content-empty">{versions ? translate("버전 목록이 비어 있어요.") : translate("찾는 중…")}</p> : (
          <div className="content-list version-list">
            {versions.slice(0, visible).map((v) => {
              const now = v.fits && current !== null && current.version === v.name;
              return (
                <div key={v.id} className="content-row version-row" data-version={v.id}>
                  <div className="row-main">
                    <strong>{v.name}</strong> <Channel channel={v.channel} /> {now && <span className="chip ok">{translate("지금")}</span>}
                    <small className="muted"> {versionSpan(v.gameVersions)} · <LoaderChips loaders={v.loaders} core={server.core} /> · <Relative at={v.published} /> · ↓ {compactCount(v.downloads)}</small>
                  </div>
                  <button type="button" className="btn small" disabled={!v.fits || installing}
                    data-tip={v.fits ? undefined : translate("이 서버({0} · {1})에는 맞지 않아요.", [server.core, server.version])}
                    onClick={() => context.installVersion(hit, v)}>
                    {installed ? translate("이 버전으로") : translate("설치")}
                  </button>
                </div>
              );
            })}
            {versions.length > visible && <button type="button" className="link-button" onClick={() => setVisible(visible + PAGE_STEP)}>{translate("더 보기 ({0})", [versions.length - visible])}</button>}
          </div>
        )
      ) : changelogs.length === 0 ? (
        <p className="content-empty">{translate("적어 둔 체인지로그가 없어요.")}</p>
      ) : (
        <div className="changelogs">
          {changelogs.slice(0, visible).map((v) => (
            <section key={v.id} className="changelog">
              <h3>{v.name} <Channel channel={v.channel} /> <small className="muted"><Relative at={v.published} /></small></h3>
              <Html className="rich-text" html={v.changelogHtml!} />
            </section>
          ))}
          {changelogs.length > visible && <button type="button" className="link-button" onClick={() => setVisible(visible + PAGE_STEP)}>{translate("더 보기 ({0})", [changelogs.length - visible])}</button>}
        </div>
      )}
      {viewer !== null && gallery[viewer] && <PictureViewer pictures={gallery} index={viewer} onIndex={setViewer} onClose={() => setViewer(null)} />}
    </div>
  );
}

function PictureViewer({ pictures, index, onIndex, onClose }: {
  pictures: ProjectDetail["gallery"]; index: number; onIndex(i: number): void; onClose(): void;
}) {
  const step = useCallback((by: number) => onIndex((index + by + pictures.length) % pictures.length), [index, pictures.length, onIndex]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "ArrowLeft" && pictures.length > 1) step(-1);
      else if (e.key === "ArrowRight" && pictures.length > 1) step(1);
      else if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [step, onClose, pictures.length]);
  const picture = pictures[index];
  return (
    <div className="picture-viewer overlay" role="dialog" aria-modal="true" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <figure>
        <img src={picture.url} alt={picture.title ?? ""} />
        <figcaption><strong>{picture.title}</strong> {picture.description}</figcaption>
      </figure>
      {pictures.length > 1 && (
        <div className="viewer-bar">
          <button type="button" className="btn" onClick={() => step(-1)}>{translate("이전 그림")}</button>
          <span>{index + 1} / {pictures.length}</span>
          <button type="button" className="btn" onClick={() => step(1)}>{translate("다음 그림")}</button>
        </div>
      )}
      <button type="button" className="btn" onClick={onClose}>{translate("닫기")}</button>
    </div>
  );
}
