// The page's locale record, as the back end reports it.

export interface LocaleInfo {
  tag: string;
  metric: boolean;
  fahrenheit: boolean;
  /** the language names sort in; empty where none is set ("C") */
  collation?: string;
}

let current: LocaleInfo = { tag: '', metric: true, fahrenheit: false, collation: '' };
let canonical: string | undefined;
let collator: Intl.Collator | undefined;

// English has no tailoring of its own: its order is the root collation's.
// Asking for "und" is no way to get that: WebKit resolves it to its default
// locale, which in the "C" locale is the POSIX one (code points for ASCII,
// every other letter after "z").
const ROOT_ORDER = 'en';

function canonicalTag(tag: string): string | undefined {
  if (!tag) return undefined;
  try {
    return Intl.getCanonicalLocales(tag)[0];
  } catch {
    return undefined;
  }
}

export function setLocaleInfo(info: LocaleInfo): void {
  current = { tag: info.tag ?? '', metric: !!info.metric, fahrenheit: !!info.fahrenheit, collation: info.collation ?? '' };
  canonical = canonicalTag(current.tag);
  collator = undefined;
}

export function getLocaleInfo(): LocaleInfo {
  return current;
}

/** The canonical language tag for number and date formats; undefined means the browser's default. */
export function localeTag(): string | undefined {
  return canonical;
}

/** The language tag names sort in: the user's, else the root order's. */
export function collationTag(): string {
  return canonicalTag(current.collation ?? '') ?? ROOT_ORDER;
}

/**
 * Compares names in the user's language's order (the root order where no
 * language is set), as the back end lists them. Case is not told apart, so a
 * stable sort keeps names that differ only in case in the order they came.
 */
export function compareNames(a: string, b: string): number {
  collator ??= new Intl.Collator(collationTag(), { sensitivity: 'accent' });
  return collator.compare(a, b);
}
