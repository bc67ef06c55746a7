// The Gallery tab's rules, apart from the view: when a list must be fetched,
// how pages join, what the footer counts, what the body shows, and the
// address dialog's test.
import { createStore } from 'zustand/vanilla';

export type GallerySort = 'new' | 'popular' | 'views';
export type GalleryKind = 'all' | 'animal' | 'creature' | 'person' | 'object';

export interface GalleryFilters {
  search: string;
  sort: GallerySort;
  kind: GalleryKind;
}

export interface GalleryPet {
  id: string;
  displayName: string;
  description: string;
  creator: string;
  tags: string[];
  posterUrl: string;
  previewUrl: string;
  likes: number;
  downloads: number;
}

export interface GalleryPage {
  pets: GalleryPet[];
  page: number;
  totalPages: number;
  total: number;
}

export interface GalleryState {
  filters: GalleryFilters;
  pets: GalleryPet[];
  page: number;
  totalPages: number;
  total: number;
  fetchedAt: number;
}

export interface LoadError {
  page: number;
  message: string;
}

export const SEARCH_DEBOUNCE_MS = 350;
export const CACHE_FRESH_MS = 600_000;
export const CARD_ART_WIDTH = 96;
export const CARD_ART_HEIGHT = 104;
export const PREVIEW_FRAME_WIDTH = 96;
export const PREVIEW_FRAME_MS = 160;
export const SCROLL_MARGIN_PX = 240;

export const initialFilters: GalleryFilters = { search: '', sort: 'new', kind: 'all' };

export const sortOptions: { value: GallerySort; label: string }[] = [
  { value: 'new', label: 'New' },
  { value: 'popular', label: 'Popular' },
  { value: 'views', label: 'Most viewed' },
];

export const kindOptions: { value: GalleryKind; label: string }[] = [
  { value: 'all', label: 'All' },
  { value: 'animal', label: 'Animals' },
  { value: 'creature', label: 'Creatures' },
  { value: 'person', label: 'People' },
  { value: 'object', label: 'Objects' },
];

/**
 * What outlives the tab while the manager page lives: the last gallery state
 * (with the filters it was loaded with) and the ids whose install runs.
 */
export interface GalleryCache {
  state: GalleryState | null;
  installing: string[];
}

export const galleryCache = createStore<GalleryCache>(() => ({ state: null, installing: [] }));

export function startInstall(id: string): boolean {
  const { installing } = galleryCache.getState();
  if (installing.includes(id)) return false;
  galleryCache.setState({ installing: [...installing, id] });
  return true;
}

export function endInstall(id: string): void {
  galleryCache.setState((s) => ({ installing: s.installing.filter((x) => x !== id) }));
}

/** Whether the tab must fetch page 1: unless the cache was loaded with these very filters less than 10 minutes ago. */
export function needsFetch(cached: GalleryState | null, filters: GalleryFilters, now: number): boolean {
  return !(cached !== null && cached.filters === filters && now - cached.fetchedAt < CACHE_FRESH_MS);
}

/** The state after an answer for page `page`: later pages add the pets not listed yet, page 1 replaces. */
export function mergeAnswer(
  current: GalleryState | null,
  filters: GalleryFilters,
  page: number,
  answer: GalleryPage,
  now: number,
): GalleryState {
  let pets = answer.pets;
  if (page > 1 && current !== null) {
    const seen = new Set(current.pets.map((p) => p.id));
    pets = [...current.pets];
    for (const pet of answer.pets) {
      if (seen.has(pet.id)) continue;
      seen.add(pet.id);
      pets.push(pet);
    }
  }
  return { filters, pets, page: answer.page, totalPages: answer.totalPages, total: answer.total, fetchedAt: now };
}

/** The footer's count: "36 of 100 pets", "100 pets", or nothing when the gallery holds none. */
export function footerCount(state: GalleryState | null): string | null {
  if (state === null || state.total <= 0) return null;
  if (state.pets.length < state.total) return `${state.pets.length} of ${state.total} pets`;
  return `${state.total} pets`;
}

/** Frames of a preview strip: its width over 96, to the nearest whole number, at least 1. */
export function previewFrames(naturalWidth: number): number {
  return Math.max(1, Math.floor(naturalWidth / PREVIEW_FRAME_WIDTH + 0.5));
}

/** What "Try again" fetches: the failed later page with the state's filters, else page 1 with the current ones. */
export function retryTarget(
  state: GalleryState | null,
  error: LoadError | null,
  filters: GalleryFilters,
): { page: number; filters: GalleryFilters } {
  if (state !== null && error !== null && error.page > 1) return { page: error.page, filters: state.filters };
  return { page: 1, filters };
}

/** Whether the sentinel may fetch the next page. */
export function canLoadMore(state: GalleryState | null, loadingPage: number | null, error: LoadError | null): boolean {
  return state !== null && state.page < state.totalPages && loadingPage === null && error === null;
}

export type GalleryBody =
  | { kind: 'unreachable'; message: string }
  | { kind: 'grid'; tail: 'error' | 'loading' | null }
  | { kind: 'no-match'; search: string }
  | { kind: 'empty' }
  | { kind: 'looking' };

export function galleryBody(state: GalleryState | null, error: LoadError | null): GalleryBody {
  if (error !== null && (state === null || error.page === 1)) return { kind: 'unreachable', message: error.message };
  if (state !== null && state.pets.length > 0) {
    const tail = error !== null ? 'error' : state.page < state.totalPages ? 'loading' : null;
    return { kind: 'grid', tail };
  }
  if (state !== null && state.filters.search !== '') return { kind: 'no-match', search: state.filters.search };
  if (state !== null) return { kind: 'empty' };
  return { kind: 'looking' };
}

/** The address dialog accepts text that, trimmed, parses as an absolute https address. */
export function isImportableAddress(text: string): boolean {
  try {
    return new URL(text.trim()).protocol === 'https:';
  } catch {
    return false;
  }
}
