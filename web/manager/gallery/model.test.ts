import { describe, expect, it } from 'vitest';
import {
  footerCount,
  galleryBody,
  type GalleryPet,
  type GalleryState,
  initialFilters,
  isImportableAddress,
  mergeAnswer,
  needsFetch,
  previewFrames,
  retryTarget,
} from './model';

const pet = (id: string): GalleryPet => ({
  id,
  displayName: id,
  description: '',
  creator: '',
  tags: [],
  posterUrl: `https://g.example/${id}.png`,
  previewUrl: `https://g.example/${id}-strip.png`,
  likes: 0,
  downloads: 0,
});

const stateWith = (extra: Partial<GalleryState> = {}): GalleryState => ({
  filters: initialFilters,
  pets: [pet('a')],
  page: 1,
  totalPages: 1,
  total: 1,
  fetchedAt: 1000,
  ...extra,
});

describe('when the tab fetches', () => {
  it('keeps a list loaded with the very same filters object for ten minutes', () => {
    const cached = stateWith({ fetchedAt: 1000 });
    expect(needsFetch(cached, initialFilters, 1000 + 599_999)).toBe(false);
    expect(needsFetch(cached, initialFilters, 1000 + 600_000)).toBe(true);
    expect(needsFetch(cached, { ...initialFilters }, 1001)).toBe(true);
    expect(needsFetch(null, initialFilters, 0)).toBe(true);
  });
});

describe('joining pages', () => {
  it('adds a later page without repeating pets, and replaces on page 1', () => {
    const first = mergeAnswer(null, initialFilters, 1, { pets: [pet('a'), pet('b')], page: 1, totalPages: 3, total: 90 }, 5);
    const second = mergeAnswer(first, initialFilters, 2, { pets: [pet('b'), pet('c'), pet('c')], page: 2, totalPages: 3, total: 91 }, 6);
    expect(second.pets.map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect(second).toMatchObject({ page: 2, totalPages: 3, total: 91, fetchedAt: 6 });
    const filters = { ...initialFilters, search: 'x' };
    const again = mergeAnswer(second, filters, 1, { pets: [pet('z')], page: 1, totalPages: 1, total: 1 }, 7);
    expect(again.pets.map((p) => p.id)).toEqual(['z']);
    expect(again.filters).toBe(filters);
  });
});

describe('the footer count', () => {
  it.each([
    [100, 36, '36 of 100 pets'],
    [100, 100, '100 pets'],
    [0, 0, null],
  ])('total %i with %i listed', (total, listed, text) => {
    const pets = Array.from({ length: listed }, (_, i) => pet(`p${i}`));
    expect(footerCount(stateWith({ total, pets }))).toBe(text);
  });
  it('shows nothing before the first answer', () => expect(footerCount(null)).toBeNull());
});

describe('preview frames', () => {
  it.each([
    [480, 5],
    [96, 1],
    [40, 1],
    [0, 1],
    [143, 1],
    [144, 2],
    [1000, 10],
  ])('%i px wide is %i frames', (width, frames) => expect(previewFrames(width)).toBe(frames));
});

describe('what the body shows', () => {
  const withPets = stateWith({ page: 1, totalPages: 2 });
  it.each([
    ['an error before any list', null, { page: 1, message: 'Down.' }, { kind: 'unreachable', message: 'Down.' }],
    ['an error on page 1 over a list', withPets, { page: 1, message: 'Down.' }, { kind: 'unreachable', message: 'Down.' }],
    ['an error on a later page', withPets, { page: 2, message: 'Down.' }, { kind: 'grid', tail: 'error' }],
    ['more pages to come', withPets, null, { kind: 'grid', tail: 'loading' }],
    ['the last page', stateWith(), null, { kind: 'grid', tail: null }],
    ['no match', stateWith({ pets: [], filters: { ...initialFilters, search: 'cat' } }), null, { kind: 'no-match', search: 'cat' }],
    ['nothing at all', stateWith({ pets: [] }), null, { kind: 'empty' }],
    ['no answer yet', null, null, { kind: 'looking' }],
  ] as const)('%s', (_name, state, error, body) => expect(galleryBody(state, error)).toEqual(body));
});

describe('Try again', () => {
  it('fetches a failed later page with the list’s filters, otherwise page 1 with the current ones', () => {
    const loaded = { ...initialFilters, kind: 'animal' as const };
    const current = { ...initialFilters, sort: 'views' as const };
    const state = stateWith({ filters: loaded });
    expect(retryTarget(state, { page: 3, message: '' }, current)).toEqual({ page: 3, filters: loaded });
    expect(retryTarget(state, { page: 1, message: '' }, current)).toEqual({ page: 1, filters: current });
    expect(retryTarget(null, { page: 3, message: '' }, current)).toEqual({ page: 1, filters: current });
  });
});

describe('the address dialog', () => {
  it.each([
    ['https://gallery.example/pets/cat', true],
    ['  HTTPS://x.example/pet.zip  ', true],
    ['http://x.example/pet.zip', false],
    ['plain words', false],
    ['x.example/pet.zip', false],
    ['ftp://x.example/pet.zip', false],
    ['', false],
  ])('%j acceptable: %s', (text, ok) => expect(isImportableAddress(text)).toBe(ok));
});
