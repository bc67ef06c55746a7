// The Pets tab's import report: what the imports handed over from outside
// the page (a file given to a launch) brought in or could not read. Their
// toasts go after a few seconds; this stays until the user dismisses it.
import { formatTimeOfDay } from '@shared/time';
import { appStore, useApp } from '../app-store';
import type { KeptImport } from '../store';

/** The report's line for what an import brought in, with the pets' names as the library knows them. */
export function importedLine(keys: readonly string[], nameOf: (key: string) => string): string {
  const names = keys.map(nameOf);
  return names.length === 1 ? `Imported ${names[0]}` : `Imported ${names.length} pets: ${names.join(', ')}`;
}

function Outcome({ entry, nameOf }: { entry: KeptImport; nameOf: (key: string) => string }) {
  return (
    <li class="import-report__entry">
      <span class="import-report__time">{formatTimeOfDay(Math.floor(entry.at / 1000))}</span>
      <span class="import-report__lines">
        {entry.imported.length > 0 && <span class="import-report__line">{importedLine(entry.imported, nameOf)}</span>}
        {entry.errors.map((e, i) => (
          <span key={i} class="import-report__line is-error">
            {e.file}: {e.message}
          </span>
        ))}
      </span>
    </li>
  );
}

export function ImportReport() {
  const log = useApp((s) => s.importLog);
  const pets = useApp((s) => s.pets);
  if (log.length === 0) return null;
  const nameOf = (key: string) => pets.find((p) => p.key === key)?.displayName ?? key;
  return (
    // What an import could not read is the reason to look here: toasts keep off it.
    <section class="import-report" aria-label="Import report" data-keep-clear="0 1">
      <div class="import-report__head">
        <span class="import-report__title">Import report</span>
        <button type="button" class="ase-minibtn" onClick={() => appStore.getState().dismissImports()}>
          Dismiss
        </button>
      </div>
      <ul class="import-report__list">
        {[...log].reverse().map((entry) => (
          <Outcome key={entry.id} entry={entry} nameOf={nameOf} />
        ))}
      </ul>
    </section>
  );
}
