// The page's one store and command wrapper, and the hook components read it with.
import { useStore } from 'zustand';
import { createManagerApi } from './api';
import { createAppStore, type AppStore } from './store';

export const api = createManagerApi();
export const appStore = createAppStore(api);

export function useApp<T>(selector: (state: AppStore) => T): T {
  return useStore(appStore, selector);
}
