// @vitest-environment jsdom
// The Gallery tab and the address dialog against a fake shell: which
// requests go out and when, which answers count, and what the cards show.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { pet as libraryPet, report, snapshot } from '../fixtures';
import { initialData } from '../store';
import type { PetView } from '../types';
import type { GalleryPage, GalleryPet } from './model';

addPointerEventProperties();

let GalleryTab: typeof import('./GalleryTab').GalleryTab;
let UrlDialog: typeof import('./UrlDialog').UrlDialog;
let appStore: typeof import('../app-store').appStore;
let galleryCache: typeof import('./model').galleryCache;

beforeAll(async () => {
  ({ GalleryTab } = await import('./GalleryTab'));
  ({ UrlDialog } = await import('./UrlDialog'));
  ({ appStore } = await import('../app-store'));
  ({ galleryCache } = await import('./model'));
});

const root = document.createElement('div');
document.body.append(root);

// Images "load" at once with the width the test gives their address.
const imageWidths = new Map<string, number>();
class FakeImage {
  onload: (() => void) | null = null;
  naturalWidth = 0;
  set src(value: string) {
    this.naturalWidth = imageWidths.get(value) ?? 0;
    queueMicrotask(() => this.onload?.());
  }
}

// The sentinel's observer, fired by the test.
let observers: { callback: IntersectionObserverCallback; options?: IntersectionObserverInit; targets: Element[] }[] = [];
class FakeObserver {
  entry: (typeof observers)[number];
  constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
    this.entry = { callback, options, targets: [] };
    observers.push(this.entry);
  }
  observe(target: Element) {
    this.entry.targets.push(target);
  }
  disconnect() {
    observers = observers.filter((o) => o !== this.entry);
  }
}
function scrollToSentinel() {
  for (const o of [...observers])
    o.callback(o.targets.map((target) => ({ isIntersecting: true, target }) as IntersectionObserverEntry), {} as IntersectionObserver);
}

let reducedMotion = false;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.stubGlobal('Image', FakeImage);
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  window.matchMedia = ((query: string) => ({ matches: reducedMotion && query.includes('reduce') })) as never;
  observers = [];
  reducedMotion = false;
  imageWidths.clear();
  galleryCache.setState({ state: null, installing: [] });
});
afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const galleryPet = (id: string, extra: Partial<GalleryPet> = {}): GalleryPet => ({
  id,
  displayName: id.toUpperCase(),
  description: '',
  creator: 'Ann',
  tags: [],
  posterUrl: `https://g.example/${id}.png`,
  previewUrl: `https://g.example/${id}-strip.png`,
  likes: 1,
  downloads: 2,
  ...extra,
});
const pageOf = (ids: string[], extra: Partial<GalleryPage> = {}): GalleryPage => ({
  pets: ids.map((id) => galleryPet(id)),
  page: 1,
  totalPages: 1,
  total: ids.length,
  ...extra,
});

interface Deferred<T> {
  resolve(value: T): void;
  reject(error: Error): void;
}

/** A bridge whose gallery answers the test hands out, request by request. */
function setup(pets: PetView[] = []) {
  const pending: { args: Record<string, unknown>; answer: Deferred<unknown> }[] = [];
  const installs: Deferred<unknown>[] = [];
  const bridge = new FakeBridge('manager', {
    gallery_browse: (args: Record<string, unknown>) =>
      new Promise((resolve, reject) => pending.push({ args, answer: { resolve, reject } })),
    gallery_install: () => new Promise((resolve, reject) => installs.push({ resolve, reject })),
    summon: 'abcd1234',
    open_external: null,
  });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, tab: 'gallery', gallery: snapshot().gallery, pets, toasts: [] });
  return { bridge, pending, installs };
}

const browses = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === 'gallery_browse').map((c) => c.args.query);
const show = () => act(() => render(h(GalleryTab, null), root));
const hide = () => act(() => render(null, root));

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function answer(p: { answer: Deferred<unknown> }, value: unknown) {
  await act(async () => {
    p.answer.resolve(value);
    await vi.advanceTimersByTimeAsync(0);
  });
}

const text = () => root.textContent ?? '';
const searchBox = () => root.querySelector('input[type="search"]') as HTMLInputElement;
function type(value: string) {
  act(() => {
    searchBox().value = value;
    searchBox().dispatchEvent(new Event('input', { bubbles: true }));
  });
}
function key(target: Element, name: string) {
  act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
}
const card = (id: string) => root.querySelector(`.gallery-card[data-id="${id}"]`) as HTMLElement;
const buttonIn = (el: Element) => el.querySelector('button') as HTMLButtonElement;

describe('fetching', () => {
  it('asks for page 1 with the initial filters when the tab opens, and shows the cards', async () => {
    const { bridge, pending } = setup();
    show();
    expect(text()).toContain('Looking on the pet gallery…');
    expect(browses(bridge)).toEqual([{ search: '', sort: 'new', kind: 'all', page: 1 }]);
    await answer(pending[0], pageOf(['mochi', 'bean'], { totalPages: 1, total: 2 }));
    expect(card('mochi').textContent).toContain('MOCHI');
    expect(card('mochi').textContent).toContain('by Ann');
    expect(text()).toContain('2 pets');
  });

  it('searches 350 ms after the last key, once, and not again for the same trimmed text', async () => {
    const { bridge, pending } = setup();
    show();
    await answer(pending[0], pageOf(['a']));
    type('c');
    await flush(200);
    type('ca');
    await flush(200);
    type('cat');
    await flush(349);
    expect(browses(bridge)).toHaveLength(1);
    await flush(1);
    expect(browses(bridge)).toEqual([
      { search: '', sort: 'new', kind: 'all', page: 1 },
      { search: 'cat', sort: 'new', kind: 'all', page: 1 },
    ]);
    type('cat ');
    await flush(1000);
    expect(browses(bridge)).toHaveLength(2);
  });

  it('applies the search at once on Enter and clears it on Escape', async () => {
    const { bridge, pending } = setup();
    show();
    await answer(pending[0], pageOf(['a']));
    type('  dog ');
    key(searchBox(), 'Enter');
    await flush(0);
    expect(browses(bridge).at(-1)).toMatchObject({ search: 'dog', page: 1 });
    key(searchBox(), 'Escape');
    await flush(0);
    expect(searchBox().value).toBe('');
    expect(browses(bridge).at(-1)).toMatchObject({ search: '', page: 1 });
    expect(browses(bridge)).toHaveLength(3);
  });

  it('changes the order and the kind at once', async () => {
    const { bridge, pending } = setup();
    show();
    await answer(pending[0], pageOf(['a']));
    const [order, kind] = Array.from(root.querySelectorAll('select'));
    act(() => {
      order.value = 'views';
      order.dispatchEvent(new Event('change', { bubbles: true }));
    });
    act(() => {
      kind.value = 'creature';
      kind.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush(0);
    expect(browses(bridge).slice(1)).toEqual([
      { search: '', sort: 'views', kind: 'all', page: 1 },
      { search: '', sort: 'views', kind: 'creature', page: 1 },
    ]);
  });

  it('ignores a slow answer for old filters that comes after the newer one', async () => {
    const { pending } = setup();
    show();
    type('cat');
    await flush(350);
    await answer(pending[1], pageOf(['cat-1']));
    await answer(pending[0], pageOf(['old-1']));
    expect(card('cat-1')).not.toBeNull();
    expect(card('old-1')).toBeNull();
  });

  it('shows the cached list on return within ten minutes, and fetches again after', async () => {
    const { bridge, pending } = setup();
    show();
    await answer(pending[0], pageOf(['a']));
    hide();
    await flush(599_000);
    show();
    expect(card('a')).not.toBeNull();
    expect(browses(bridge)).toHaveLength(1);
    hide();
    await flush(1_000);
    show();
    expect(browses(bridge)).toHaveLength(2);
  });

  it('loads the next page near the end of the grid, without repeating pets', async () => {
    const { bridge, pending } = setup();
    show();
    type('cat');
    await flush(350);
    await answer(pending[1], pageOf(['a', 'b'], { page: 1, totalPages: 2, total: 4 }));
    expect(text()).toContain('Loading more…');
    expect(text()).toContain('2 of 4 pets');
    expect(observers[0].options?.rootMargin).toBe('240px');
    act(() => scrollToSentinel());
    expect(browses(bridge).at(-1)).toEqual({ search: 'cat', sort: 'new', kind: 'all', page: 2 });
    await answer(pending[2], pageOf(['b', 'c'], { page: 2, totalPages: 2, total: 4 }));
    expect(Array.from(root.querySelectorAll('.gallery-card')).map((c) => (c as HTMLElement).dataset.id)).toEqual(['a', 'b', 'c']);
    expect(text()).not.toContain('Loading more…');
    expect(observers).toHaveLength(0);
  });
});

describe('failures', () => {
  it('shows a failed first page as a blank state whose Try again asks again', async () => {
    const { bridge, pending } = setup();
    show();
    await act(async () => {
      pending[0].answer.reject(new Error("Couldn't reach the pet gallery. Check your internet connection."));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(text()).toContain("Can't reach the gallery");
    expect(text()).toContain("Couldn't reach the pet gallery.");
    act(() => buttonIn(root.querySelector('.gallery-blank')!).click());
    expect(browses(bridge)).toHaveLength(2);
    expect(text()).toContain('Looking on the pet gallery…');
  });

  it('keeps the list when a later page fails, stops paging and retries that page', async () => {
    const { bridge, pending } = setup();
    show();
    await answer(pending[0], pageOf(['a'], { totalPages: 3, total: 9 }));
    act(() => scrollToSentinel());
    await act(async () => {
      pending[1].answer.reject(new Error('Too many requests to the pet gallery just now. Try again in a minute.'));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(card('a')).not.toBeNull();
    expect(root.querySelector('.gallery__tail')?.textContent).toContain('Too many requests');
    expect(observers).toHaveLength(0);
    act(() => buttonIn(root.querySelector('.gallery__tail')!).click());
    expect(browses(bridge).at(-1)).toMatchObject({ page: 2 });
  });

  it('says when nothing matches the search, and clears it', async () => {
    const { bridge, pending } = setup();
    show();
    type('zebra');
    await flush(350);
    await answer(pending[1], pageOf([], { total: 0, totalPages: 0 }));
    expect(text()).toContain('No pets found');
    expect(text()).toContain('Nothing on the pet gallery matches “zebra”.');
    act(() => buttonIn(root.querySelector('.gallery-blank')!).click());
    await flush(0);
    expect(searchBox().value).toBe('');
    expect(browses(bridge).at(-1)).toMatchObject({ search: '' });
  });
});

describe('cards', () => {
  it('marks pets the library already has, own or from the Codex folder, and summons them', async () => {
    const { bridge, pending } = setup([libraryPet('c_0123456789ab', 'Mochi', { id: 'mochi', source: 'codex' })]);
    show();
    await answer(pending[0], pageOf(['mochi', 'bean']));
    expect(card('mochi').textContent).toContain('Added');
    act(() => buttonIn(card('mochi')).click());
    expect(bridge.calls.at(-1)).toEqual({ command: 'summon', args: { key: 'c_0123456789ab' } });
    expect(card('bean').textContent).not.toContain('Added');
    expect(buttonIn(card('bean')).getAttribute('aria-label')).toBe('Get BEAN');
  });

  it('starts one install however often Get is pressed, and turns to Added when the pet arrives', async () => {
    const { bridge, pending, installs } = setup();
    show();
    await answer(pending[0], pageOf(['bean']));
    act(() => buttonIn(card('bean')).click());
    act(() => buttonIn(card('bean')).click());
    expect(bridge.calls.filter((c) => c.command === 'gallery_install')).toEqual([
      { command: 'gallery_install', args: { id: 'bean' } },
    ]);
    expect(buttonIn(card('bean')).textContent).toBe('Getting…');
    expect(buttonIn(card('bean')).disabled).toBe(true);
    // The import adds the pet to the library list before the call answers.
    act(() => appStore.setState({ pets: [libraryPet('l_bean', 'Bean')] }));
    await act(async () => {
      installs[0].resolve(report({ imported: ['l_bean'] }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(card('bean').textContent).toContain('Added');
    expect(buttonIn(card('bean')).textContent).toBe('Summon');
    expect(appStore.getState().tab).toBe('gallery');
    expect(galleryCache.getState().installing).toEqual([]);
  });

  it('shows a failed install as an error toast and lets the user try again', async () => {
    const { pending, installs } = setup();
    show();
    await answer(pending[0], pageOf(['bean']));
    act(() => buttonIn(card('bean')).click());
    await act(async () => {
      installs[0].reject(new Error('This pet is no longer on the pet gallery.'));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(appStore.getState().toasts.map((t) => t.text)).toContain('This pet is no longer on the pet gallery.');
    expect(buttonIn(card('bean')).textContent).toBe('Get');
  });

  it('plays the preview strip while hovered: a 480 px strip is 5 frames in 800 ms', async () => {
    const { pending } = setup();
    show();
    await answer(pending[0], { ...pageOf([]), pets: [galleryPet('wide'), galleryPet('narrow')] });
    imageWidths.set('https://g.example/wide-strip.png', 480);
    imageWidths.set('https://g.example/narrow-strip.png', 96);
    act(() => void card('wide').dispatchEvent(new MouseEvent('pointerenter')));
    await flush(0);
    const strip = card('wide').querySelector('.gallery-card__strip') as HTMLElement;
    expect(strip).not.toBeNull();
    expect(strip.style.animation).toContain('800ms');
    expect(strip.style.animation).toContain('steps(5)');
    expect(strip.style.getPropertyValue('--strip-end')).toBe('-480px');
    expect(card('wide').querySelector('img')).toBeNull();
    act(() => void card('wide').dispatchEvent(new MouseEvent('pointerleave')));
    expect(card('wide').querySelector('img')).not.toBeNull();

    act(() => void card('narrow').dispatchEvent(new MouseEvent('pointerenter')));
    await flush(0);
    expect(card('narrow').querySelector('.gallery-card__strip')).toBeNull();
  });

  it('keeps the poster for users who prefer less motion', async () => {
    reducedMotion = true;
    const { pending } = setup();
    show();
    await answer(pending[0], pageOf(['wide']));
    imageWidths.set('https://g.example/wide-strip.png', 480);
    act(() => void card('wide').dispatchEvent(new MouseEvent('pointerenter')));
    await flush(0);
    expect(card('wide').querySelector('.gallery-card__strip')).toBeNull();
  });
});

describe('the address dialog', () => {
  function openDialog(answerImport: (args: Record<string, unknown>) => unknown) {
    const bridge = new FakeBridge('manager', { import_url: answerImport });
    installBridge(bridge);
    appStore.setState({ ...initialData(), loaded: true, tab: 'pets', gallery: snapshot().gallery, urlDialog: true, toasts: [] });
    act(() => render(h(UrlDialog, null), root));
    return bridge;
  }
  const field = () => root.querySelector('input[type="url"]') as HTMLInputElement;
  const importButton = () => Array.from(root.querySelectorAll('button')).find((b) => b.textContent === 'Import')!;
  function enter(value: string) {
    act(() => {
      field().value = value;
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
  }

  it('enables Import only for an https address', () => {
    openDialog(() => report());
    expect(document.activeElement).toBe(field());
    expect(field().placeholder).toBe('https://gallery.purrlocke.app/pets/…');
    for (const [value, enabled] of [
      ['http://x.example/a.zip', false],
      ['plain words', false],
      [' https://x.example/a.zip ', true],
    ] as const) {
      enter(value);
      expect(importButton().disabled).toBe(!enabled);
    }
  });

  it('names and addresses the gallery as the snapshot gives it', () => {
    openDialog(() => report());
    act(() => appStore.getState().applySnapshot(snapshot({ gallery: { name: 'Pet Meadow', origin: 'https://meadow.example' } })));
    act(() => appStore.setState({ urlDialog: true }));
    expect(field().placeholder).toBe('https://meadow.example/pets/…');
    expect(text()).toContain('A Pet Meadow pet page, or a direct link to a .codex-pet.zip, spritesheet or GIF.');
    installBridge(new FakeBridge('manager', { gallery_browse: () => new Promise(() => {}) }));
    act(() => render(h(GalleryTab, null), root));
    expect(searchBox().placeholder).toBe('Search Pet Meadow');
    expect(text()).toContain('Looking on Pet Meadow…');
  });

  it('imports the trimmed address, closes and hands the report on', async () => {
    let resolve!: (value: unknown) => void;
    const bridge = openDialog(() => new Promise((r) => (resolve = r)));
    enter('  https://x.example/a.gif ');
    key(field(), 'Enter');
    expect(bridge.calls).toEqual([{ command: 'import_url', args: { url: 'https://x.example/a.gif' } }]);
    expect(field().disabled).toBe(true);
    expect(importButton().disabled).toBe(true);
    await act(async () => {
      resolve(report({ imported: ['l_a'] }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(appStore.getState().urlDialog).toBe(false);
    expect(appStore.getState().selected).toBe('l_a');
    expect(appStore.getState().tab).toBe('pets');
  });

  it('stays open with the text after a failure, and shows the sentence', async () => {
    openDialog(() => Promise.reject(new Error('That address answered with an error (404).')));
    enter('https://x.example/gone.zip');
    act(() => importButton().click());
    await flush(0);
    expect(appStore.getState().urlDialog).toBe(true);
    expect(field().value).toBe('https://x.example/gone.zip');
    expect(field().disabled).toBe(false);
    expect(appStore.getState().toasts.map((t) => t.text)).toContain('That address answered with an error (404).');
  });

  it('closes on Escape even while busy, and the import still reports', async () => {
    let resolve!: (value: unknown) => void;
    openDialog(() => new Promise((r) => (resolve = r)));
    enter('https://x.example/a.gif');
    act(() => importButton().click());
    key(window.document.body, 'Escape');
    expect(appStore.getState().urlDialog).toBe(false);
    await act(async () => {
      resolve(report({ imported: ['l_a'] }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(appStore.getState().selected).toBe('l_a');
  });
});
