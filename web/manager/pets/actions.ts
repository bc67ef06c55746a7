// The Pets tab's calls: each sends its command and shows a failure the way
// the tab shows it (an error toast, or nothing).
import { popupMenu, type MenuEntry } from '@shared/shell-ops';
import { api, appStore, toastError } from '../app-store';
import type { ImportReport } from '../types';

export { toastError };
const quiet = () => {};

/** Pops up a native menu; a menu that cannot open chooses nothing. */
export async function choose(items: MenuEntry[]): Promise<string | null> {
  try {
    return await popupMenu(items);
  } catch {
    return null;
  }
}

export const summon = (key: string) => void api.summon(key).catch(toastError);

export function summonMany(keys: string[]) {
  api
    .summonMany(keys)
    .then((outcome) => {
      const error = (outcome as { error?: unknown } | null)?.error;
      if (typeof error === 'string' && error !== '') toastError(error);
    })
    .catch(toastError);
}

export const dismissPet = (key: string) => void api.dismissPet(key).catch(toastError);
export const dismissMany = (keys: string[]) => void api.dismissMany(keys).catch(toastError);
export const revealPet = (key: string) => void api.revealPet(key).catch(toastError);
export const removePet = (key: string) => void api.removePet(key).catch(toastError);
export const removeMany = (keys: string[]) => void api.removeMany(keys).catch(toastError);

export type CollectionAction =
  | { type: 'create'; name: 'New collection'; petKey: string | null }
  | { type: 'rename'; id: string; name: string }
  | { type: 'delete'; id: string }
  | { type: 'reorder'; id: string; delta: -1 | 1 }
  | { type: 'setCollapsed'; id: string | null; collapsed: boolean }
  | { type: 'assign'; petKey: string; collectionId: string | null }
  | { type: 'assignMany'; petKeys: string[]; collectionId: string | null };

/** Sends a collection edit; reorder and delete fail silently, the others with a toast. */
export function editCollections(action: CollectionAction): Promise<unknown> {
  const onError = action.type === 'reorder' || action.type === 'delete' ? quiet : toastError;
  return api.editCollections(action).catch((error) => {
    onError(error);
    return undefined;
  });
}

/** Creates "New collection" (holding `petKey` when given) and answers its id, or null when that failed. */
export async function createCollection(petKey: string | null): Promise<string | null> {
  const id = await editCollections({ type: 'create', name: 'New collection', petKey });
  return typeof id === 'string' ? id : null;
}

/** Files several pets in a new collection. */
export async function createCollectionWith(keys: string[]): Promise<void> {
  const id = await createCollection(null);
  if (id !== null) await editCollections({ type: 'assignMany', petKeys: keys, collectionId: id });
}

export function addStarters() {
  api
    .addStarters()
    .then((answer) => {
      const report = answer as ImportReport;
      appStore.getState().handleReport(report);
      const first = report?.imported?.[0];
      if (first !== undefined) summon(first);
    })
    .catch(toastError);
}

export function importDialog() {
  api
    .importDialog(false)
    .then((report) => appStore.getState().handleReport(report))
    .catch(quiet);
}

export const rescan = () => void api.rescan().catch(quiet);
