import { describe, expect, it } from 'vitest';
import { collationTag, compareNames, getLocaleInfo, localeTag, setLocaleInfo } from './locale';

describe('locale store', () => {
  it.each([
    ['en-us', 'en-US'],
    ['DE-de', 'de-DE'],
    ['', undefined],
    ['not a tag', undefined],
    ['en_US', undefined],
  ])('tag %j is kept canonically as %s', (tag, canonical) => {
    setLocaleInfo({ tag, metric: false, fahrenheit: true });
    expect(localeTag()).toBe(canonical);
    expect(getLocaleInfo()).toEqual({ tag, metric: false, fahrenheit: true, collation: '' });
  });
});

describe('name order', () => {
  const names = ['Žofie', 'Фёдор', 'Zed', 'Øjvind', 'Łucja', 'Olga', 'Lara', 'Lydia', 'Mochi', 'Émile', 'Anna', 'Ærø', 'Čapek', 'Chloe', 'Cyril', 'Dora'];
  const root = ['Ærø', 'Anna', 'Čapek', 'Chloe', 'Cyril', 'Dora', 'Émile', 'Lara', 'Łucja', 'Lydia', 'Mochi', 'Øjvind', 'Olga', 'Zed', 'Žofie', 'Фёдор'];

  it.each([
    // No language set ("C"): the root order, Ł right after L, Ø with O, Cyrillic after Latin.
    ['', 'en', root],
    ['not a tag', 'en', root],
    // Czech: C before Č, "Ch" after H, Ž after Z.
    ['cs-CZ', 'cs-CZ', ['Ærø', 'Anna', 'Cyril', 'Čapek', 'Dora', 'Émile', 'Chloe', 'Lara', 'Łucja', 'Lydia', 'Mochi', 'Øjvind', 'Olga', 'Zed', 'Žofie', 'Фёдор']],
    // Polish: Ł after every L.
    ['pl-PL', 'pl-PL', ['Ærø', 'Anna', 'Čapek', 'Chloe', 'Cyril', 'Dora', 'Émile', 'Lara', 'Lydia', 'Łucja', 'Mochi', 'Øjvind', 'Olga', 'Zed', 'Žofie', 'Фёдор']],
    // Danish: Æ and Ø after Z.
    ['da-DK', 'da-DK', ['Anna', 'Čapek', 'Chloe', 'Cyril', 'Dora', 'Émile', 'Lara', 'Łucja', 'Lydia', 'Mochi', 'Olga', 'Zed', 'Žofie', 'Ærø', 'Øjvind', 'Фёдор']],
    // Russian: Cyrillic first.
    ['ru-RU', 'ru-RU', ['Фёдор', 'Ærø', 'Anna', 'Čapek', 'Chloe', 'Cyril', 'Dora', 'Émile', 'Lara', 'Łucja', 'Lydia', 'Mochi', 'Øjvind', 'Olga', 'Zed', 'Žofie']],
  ])('with the collation %j names sort in %s order', (collation, tag, expected) => {
    setLocaleInfo({ tag: 'en-US', metric: true, fahrenheit: false, collation });
    expect(collationTag()).toBe(tag);
    expect([...names].sort(compareNames)).toEqual(expected);
  });

  it('does not tell case apart, so a stable sort keeps such names as they came', () => {
    setLocaleInfo({ tag: '', metric: true, fahrenheit: false, collation: '' });
    expect(['bob', 'Abby', 'Bob', 'BOB'].sort(compareNames)).toEqual(['Abby', 'bob', 'Bob', 'BOB']);
    expect(['Bob', 'bob'].sort(compareNames)).toEqual(['Bob', 'bob']);
    expect(compareNames('cote', 'côte')).toBeLessThan(0);
  });
});
