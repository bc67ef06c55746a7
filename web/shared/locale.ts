// The page's locale record, as the back end reports it.

export interface LocaleInfo {
  tag: string;
  metric: boolean;
  fahrenheit: boolean;
}

let current: LocaleInfo = { tag: '', metric: true, fahrenheit: false };
let canonical: string | undefined;

function canonicalTag(tag: string): string | undefined {
  if (!tag) return undefined;
  try {
    return Intl.getCanonicalLocales(tag)[0];
  } catch {
    return undefined;
  }
}

export function setLocaleInfo(info: LocaleInfo): void {
  current = { tag: info.tag ?? '', metric: !!info.metric, fahrenheit: !!info.fahrenheit };
  canonical = canonicalTag(current.tag);
}

export function getLocaleInfo(): LocaleInfo {
  return current;
}

/** The canonical language tag for number and date formats; undefined means the browser's default. */
export function localeTag(): string | undefined {
  return canonical;
}
