// The modpack search shared by the create screen's modpack step and the
// catalog's modpack tab: a search in either place fills the same list.
import type { CatalogHit } from "../bindings";
import { createStore } from "../store";

export interface ModpackSearch {
  /** The hits of the newest answer; null before any search answered. */
  hits: CatalogHit[] | null;
  /** The query last sent; null before any search. */
  query: string | null;
}

export const modpackSearch = createStore<ModpackSearch>({ hits: null, query: null });

export function sentModpackQuery(query: string): void {
  modpackSearch.set((s) => ({ ...s, query }));
}

export function keepModpackHits(hits: CatalogHit[]): void {
  modpackSearch.set((s) => ({ ...s, hits }));
}
