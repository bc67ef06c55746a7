import { describe, expect, it } from 'vitest';
import { getLocale, localeTag, setLocale } from './locale';

describe('locale store', () => {
  it.each([
    ['en-us', 'en-US'],
    ['DE-de', 'de-DE'],
    ['', undefined],
    ['not a tag', undefined],
    ['en_US', undefined],
  ])('tag %j is kept canonically as %s', (tag, canonical) => {
    setLocale({ tag, metric: false, fahrenheit: true });
    expect(localeTag()).toBe(canonical);
    expect(getLocale()).toEqual({ tag, metric: false, fahrenheit: true });
  });
});
