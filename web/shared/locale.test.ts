import { describe, expect, it } from 'vitest';
import { getLocaleInfo, localeTag, setLocaleInfo } from './locale';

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
    expect(getLocaleInfo()).toEqual({ tag, metric: false, fahrenheit: true });
  });
});
