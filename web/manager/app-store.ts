// The page's one store and command wrapper, and the hook components read it with.
import { useStore } from 'zustand';
import { createManagerApi, errorText } from './api';
import { createAppStore, type AppStore } from './store';

export const api = createManagerApi();
export const appStore = createAppStore(api);

export function useApp<T>(selector: (state: AppStore) => T): T {
  return useStore(appStore, selector);
}

/** Shows a failed call's sentence as an error toast. */
export const toastError = (error: unknown) => appStore.getState().toast(errorText(error), true);

/** Opens one of the back end's known places (a folder, a page, a link); a failure says why in a toast. */
export const openPlace = (target: string) => void api.openExternal(target).catch(toastError);
