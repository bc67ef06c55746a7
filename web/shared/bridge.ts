// The page side of the shell: commands, events and message channels.
//
// The shell injects `window.__purrlocke` into every page of ours before any
// page script runs. Pages use the typed functions here, never the global
// directly, so tests can install a fake with `installBridge`.

export interface ChannelHandle {
  readonly id: number;
  /** The form a channel takes inside command arguments. */
  toJSON(): { __channel__: number };
}

export interface Bridge {
  /** Label of this page's window ("manager", "pet-1a2b3c4d", ...). */
  readonly label: string;
  /** Calls a back-end command; rejects with an Error whose message is the sentence. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Listens to a named event; returns the function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** Creates a message channel; messages arrive parsed, in the order sent. */
  channel(onMessage: (message: unknown) => void): ChannelHandle;
  /**
   * Runs `handler` when the user asks to close this window (its close
   * button) and when the program is about to exit; the window closes, or the
   * exit goes on, once the promises of all handlers settled (the program
   * waits about a second at most). Returns the function that stops listening.
   */
  onCloseRequested(handler: () => unknown): () => void;
  /**
   * Says that the page answers its window's own keys (Ctrl+Q, Ctrl+W) from
   * now on. Until a page says so, a window that has such keys answers them
   * itself, so that none is lost while the page loads.
   */
  takeWindowKeys(): void;
}

declare global {
  interface Window {
    __purrlocke?: Bridge;
  }
}

let installed: Bridge | undefined;

/** Replaces the bridge (tests, headless previews). */
export function installBridge(bridge: Bridge | undefined): void {
  installed = bridge;
}

export function bridge(): Bridge {
  const b = installed ?? (typeof window !== 'undefined' ? window.__purrlocke : undefined);
  if (!b) throw new Error('The Purrlocke bridge is not available.');
  return b;
}

export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().invoke(command, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  return bridge().listen(event, handler as (payload: unknown) => void);
}

export function createChannel<T = unknown>(onMessage: (message: T) => void): ChannelHandle {
  return bridge().channel(onMessage as (message: unknown) => void);
}

export function windowLabel(): string {
  return bridge().label;
}

export function onCloseRequested(handler: () => unknown): () => void {
  return bridge().onCloseRequested(handler);
}

export function takeWindowKeys(): void {
  bridge().takeWindowKeys();
}
