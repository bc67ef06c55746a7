// The Gallery tab: browse the online gallery by search, order and kind,
// page by page as the grid scrolls, and get pets from it.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useStore } from 'zustand';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { errorText } from '../api';
import { api, appStore, toastError, useApp } from '../app-store';
import {
  canLoadMore,
  CARD_ART_HEIGHT,
  CARD_ART_WIDTH,
  endInstall,
  footerCount,
  galleryBody,
  galleryCache,
  type GalleryFilters,
  type GalleryKind,
  type GalleryPage,
  type GalleryPet,
  type GallerySort,
  type GalleryState,
  initialFilters,
  kindOptions,
  type LoadError,
  mergeAnswer,
  needsFetch,
  PREVIEW_FRAME_MS,
  PREVIEW_FRAME_WIDTH,
  previewFrames,
  retryTarget,
  SCROLL_MARGIN_PX,
  SEARCH_DEBOUNCE_MS,
  sortOptions,
  startInstall,
} from './model';
import './gallery.css';

export const pawIcon: PixelIconData = {
  rows: [
    '...kk.kk...',
    '..kppkppk..',
    '.kkppkppkk.',
    'kppkk.kkppk',
    'kppk...kppk',
    '.kk.kkk.kk.',
    '...kpppk...',
    '..kpppppk..',
    '..kpppppk..',
    '...kkkkk...',
  ],
  palette: { k: '#1b1a20', p: '#eec39a' },
};

function BlankState(props: { title?: string; text?: string; button?: string; onButton?: () => void }) {
  return (
    <div class="gallery-blank">
      <PixelIcon icon={pawIcon} scale={6} />
      {props.title && <p class="gallery-blank__title">{props.title}</p>}
      {props.text && <p class="ase-note gallery-blank__text">{props.text}</p>}
      {props.button && (
        <button type="button" class="ase-btn" onClick={props.onButton}>
          {props.button}
        </button>
      )}
    </div>
  );
}

const prefersReducedMotion = () =>
  typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

function GalleryCard({ pet }: { pet: GalleryPet }) {
  const owned = useApp((s) => s.pets.find((p) => p.id === pet.id));
  const installing = useStore(galleryCache, (s) => s.installing.includes(pet.id));
  const [hovered, setHovered] = useState(false);
  const [frames, setFrames] = useState(0);
  const asked = useRef(false);

  const hover = () => {
    setHovered(true);
    if (asked.current || prefersReducedMotion()) return;
    asked.current = true;
    const image = new Image();
    image.onload = () => setFrames(previewFrames(image.naturalWidth));
    image.src = pet.previewUrl;
  };
  const unhover = () => setHovered(false);

  const get = () => {
    if (!startInstall(pet.id)) return;
    api
      .galleryInstall(pet.id)
      .then((report) => appStore.getState().handleReport(report, true))
      .catch(toastError)
      .finally(() => endInstall(pet.id));
  };
  const summon = () => void api.summon(owned!.key).catch(toastError);

  const animating = hovered && frames > 1;
  return (
    <div
      class="gallery-card ase-sunken"
      title={pet.description || undefined}
      data-id={pet.id}
      onPointerEnter={hover}
      onPointerLeave={unhover}
      onFocusIn={hover}
      onFocusOut={unhover}
    >
      <div class="gallery-card__art" style={{ width: `${CARD_ART_WIDTH}px`, height: `${CARD_ART_HEIGHT}px` }}>
        {animating ? (
          <div
            class="gallery-card__strip"
            style={{
              backgroundImage: `url("${pet.previewUrl}")`,
              '--strip-end': `-${frames * PREVIEW_FRAME_WIDTH}px`,
              animation: `gallery-preview ${frames * PREVIEW_FRAME_MS}ms steps(${frames}) infinite`,
            }}
          />
        ) : (
          <img class="gallery-card__poster" src={pet.posterUrl} alt="" loading="lazy" draggable={false} />
        )}
        {owned && <span class="ase-badge ase-badge--accent gallery-card__badge">Added</span>}
      </div>
      <div class="gallery-card__name">{pet.displayName}</div>
      <div class="ase-note ase-mini gallery-card__creator">{pet.creator ? `by ${pet.creator}` : ' '}</div>
      {owned ? (
        <button type="button" class="ase-btn gallery-card__button" onClick={summon}>
          Summon
        </button>
      ) : (
        <button
          type="button"
          class="ase-btn gallery-card__button"
          aria-label={`Get ${pet.displayName}`}
          disabled={installing}
          onClick={get}
        >
          {installing ? 'Getting…' : 'Get'}
        </button>
      )}
    </div>
  );
}

export function GalleryTab() {
  const galleryName = useApp((s) => s.gallery.name);
  const cached = galleryCache.getState().state;
  const [filters, setFilters] = useState<GalleryFilters>(() => cached?.filters ?? initialFilters);
  const [searchText, setSearchText] = useState(() => (cached?.filters ?? initialFilters).search);
  const [state, setState] = useState<GalleryState | null>(cached);
  const [loadingPage, setLoadingPage] = useState<number | null>(null);
  const [loadError, setLoadError] = useState<LoadError | null>(null);
  const counter = useRef(0);
  const grid = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const fetchPage = useCallback((page: number, f: GalleryFilters) => {
    const mine = ++counter.current;
    setLoadingPage(page);
    setLoadError(null);
    api
      .galleryBrowse({ ...f, page })
      .then((answer) => {
        if (!alive.current || mine !== counter.current) return;
        const next = mergeAnswer(galleryCache.getState().state, f, page, answer as GalleryPage, Date.now());
        galleryCache.setState({ state: next });
        setState(next);
        if (page === 1 && grid.current) grid.current.scrollTop = 0;
      })
      .catch((error) => {
        if (!alive.current || mine !== counter.current) return;
        setLoadError({ page, message: errorText(error) });
      })
      .finally(() => {
        if (alive.current && mine === counter.current) setLoadingPage(null);
      });
  }, []);

  // The filters changed, or the tab opened.
  useEffect(() => {
    if (needsFetch(galleryCache.getState().state, filters, Date.now())) fetchPage(1, filters);
  }, [filters, fetchPage]);

  const applySearch = useCallback((text: string) => {
    const search = text.trim();
    setFilters((f) => (f.search === search ? f : { ...f, search }));
  }, []);

  // The search applies 350 ms after the last keystroke.
  useEffect(() => {
    const timer = setTimeout(() => applySearch(searchText), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [searchText, applySearch]);

  // More pages as the sentinel nears the grid's visible area.
  const more = canLoadMore(state, loadingPage, loadError);
  useEffect(() => {
    if (!more || !state || !sentinel.current || typeof IntersectionObserver === 'undefined') return;
    const next = state.page + 1;
    const f = state.filters;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          observer.disconnect();
          fetchPage(next, f);
        }
      },
      { root: grid.current, rootMargin: `${SCROLL_MARGIN_PX}px` },
    );
    observer.observe(sentinel.current);
    return () => observer.disconnect();
  }, [more, state, fetchPage]);

  const retry = () => {
    const target = retryTarget(state, loadError, filters);
    fetchPage(target.page, target.filters);
  };
  const clearSearch = () => {
    setSearchText('');
    setFilters((f) => (f.search === '' ? f : { ...f, search: '' }));
  };

  const body = galleryBody(state, loadError);
  const count = footerCount(state);
  const busy = loadingPage !== null;
  const dimmed = loadingPage === 1 && state !== null;

  return (
    <div class="gallery">
      <div class="gallery__bar">
        <label class="gallery__search ase-sunken">
          <span class="ase-icon ase-icon--icon_search" aria-hidden="true" />
          <input
            type="search"
            placeholder={`Search ${galleryName}`}
            aria-label={`Search ${galleryName}`}
            value={searchText}
            onInput={(e) => setSearchText(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                applySearch(e.currentTarget.value);
              } else if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                clearSearch();
              }
            }}
          />
        </label>
        <label class="gallery__select">
          Order
          <select
            value={filters.sort}
            onChange={(e) => setFilters((f) => ({ ...f, sort: e.currentTarget.value as GallerySort }))}
          >
            {sortOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
        <label class="gallery__select">
          Kind
          <select
            value={filters.kind}
            onChange={(e) => setFilters((f) => ({ ...f, kind: e.currentTarget.value as GalleryKind }))}
          >
            {kindOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div class="gallery__plate ase-sunken">
        {body.kind === 'unreachable' && (
          <BlankState title="Can't reach the gallery" text={body.message} button="Try again" onButton={retry} />
        )}
        {body.kind === 'no-match' && (
          <BlankState
            title="No pets found"
            text={`Nothing on ${galleryName} matches “${body.search}”.`}
            button="Clear search"
            onButton={clearSearch}
          />
        )}
        {body.kind === 'empty' && <BlankState title="No pets here yet" />}
        {body.kind === 'looking' && <BlankState text={`Looking on ${galleryName}…`} />}
        {body.kind === 'grid' && state && (
          <div
            ref={grid}
            class={dimmed ? 'gallery__grid ase-scroll is-dimmed' : 'gallery__grid ase-scroll'}
            aria-busy={busy}
          >
            {state.pets.map((pet) => (
              <GalleryCard key={pet.id} pet={pet} />
            ))}
            {body.tail === 'error' && loadError && (
              <div class="gallery__tail">
                <span>{loadError.message}</span>
                <button type="button" class="ase-btn" onClick={retry}>
                  Try again
                </button>
              </div>
            )}
            {body.tail === 'loading' && (
              <div class="gallery__tail ase-note" ref={sentinel}>
                Loading more…
              </div>
            )}
          </div>
        )}
      </div>
      <div class="gallery__footer ase-mini">
        <span>
          Pets shared by the people who made them, on{' '}
          <button type="button" class="ase-link" onClick={() => void api.openExternal('gallery-site').catch(toastError)}>
            {galleryName} ↗
          </button>
        </span>
        {count && <span class="gallery__count">{count}</span>}
      </div>
    </div>
  );
}
