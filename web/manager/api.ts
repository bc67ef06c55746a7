// The manager's one way to the back end: a method per command it may call.
// Each answers the command's result or rejects with the back end's sentence;
// nothing is caught here.
import { invoke } from '@shared/bridge';
import type { ImportPolicy, ImportReport, ManagerSnapshot, Settings } from './types';

export function createManagerApi(call: (command: string, args?: Record<string, unknown>) => Promise<unknown> = invoke) {
  const c = <T = unknown>(command: string, args?: Record<string, unknown>) => call(command, args) as Promise<T>;
  return {
    snapshot: () => c<ManagerSnapshot>('get_snapshot'),
    ready: () => c<null>('manager_ready'),
    importPaths: (paths: string[], policy: ImportPolicy = 'ask') => c<ImportReport>('import_paths', { paths, policy }),
    importDialog: (folder: boolean) => c<ImportReport>('import_dialog', { folder }),
    takeImports: () => c<ImportReport[]>('take_imports'),
    rescan: () => c('rescan'),
    removePet: (key: string) => c('remove_pet', { key }),
    removeMany: (keys: string[]) => c('remove_many', { keys }),
    showHiddenCodex: () => c('show_hidden_codex'),
    revealPet: (key: string) => c('reveal_pet', { key }),
    renamePet: (key: string, name: string) => c('rename_pet', { key, name }),
    setPetFacing: (key: string, faces: unknown) => c('set_pet_facing', { key, faces }),
    setRunFlipped: (key: string, flipped: boolean) => c('set_run_flipped', { key, flipped }),
    setPetLane: (key: string, lane: string) => c('set_pet_lane', { key, lane }),
    editCollections: (action: unknown) => c('edit_collections', { action }),
    game: () => c('game_view'),
    levelUp: (key: string, count: number) => c('game_level_up', { key, count }),
    evolve: (key: string) => c('game_evolve', { key }),
    train: (key: string, stat: number) => c('game_train', { key, stat }),
    setParty: (keys: string[]) => c('game_set_party', { keys }),
    battle: (stage: number, won: boolean, report: unknown) => c('game_battle', { stage, won, report }),
    equip: (key: string, hat: string | null) => c('game_equip', { key, hat }),
    rebirth: () => c('game_rebirth'),
    act: (action: unknown) => c('game_act', { action }),
    gameSeen: () => c('game_seen'),
    buddy: () => c('buddy_view'),
    stats: () => c('buddy_stats'),
    buddyAction: (action: unknown) => c('buddy_action', { action }),
    notes: () => c('notes_list'),
    saveNote: (id: number | null, text: string) => c('notes_save', { id, text }),
    deleteNote: (id: number) => c('notes_delete', { id }),
    openLink: (url: string) => c('open_link', { url }),
    sysmonSample: (processes: boolean) => c('sysmon_sample', { processes }),
    galleryBrowse: (query: unknown) => c('gallery_browse', { query }),
    galleryInstall: (id: string) => c<ImportReport>('gallery_install', { id }),
    addStarters: () => c('add_starters'),
    importUrl: (url: string) => c<ImportReport>('import_url', { url }),
    summon: (key: string) => c('summon', { key }),
    summonMany: (keys: string[]) => c('summon_many', { keys }),
    dismiss: (instanceId: string) => c('dismiss', { instanceId }),
    dismissPet: (key: string) => c('dismiss_pet', { key }),
    dismissMany: (keys: string[]) => c('dismiss_many', { keys }),
    setPetScale: (key: string, scale: number) => c('set_pet_scale', { key, scale }),
    updateSettings: (settings: Settings) => c('update_settings', { settings }),
    dismissNotices: () => c('dismiss_notices'),
    checkUpdates: () => c('update_check'),
    installUpdate: () => c('update_install'),
    appAction: (action: string) => c('app_action', { action }),
    careAction: (key: string, action: unknown) => c('care_action', { key, action }),
    openExternal: (target: string) => c('open_external', { target }),
  };
}

export type ManagerApi = ReturnType<typeof createManagerApi>;

/** The failure of a command call as the text a toast shows. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return String(error);
}
