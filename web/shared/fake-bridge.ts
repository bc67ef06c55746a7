// An in-memory bridge for tests and headless previews: records calls, answers
// commands from a table, and lets the test push events and channel messages.
import type { Bridge, ChannelHandle } from './bridge';

export type CommandAnswer = unknown | ((args: Record<string, unknown>) => unknown);

export class FakeBridge implements Bridge {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private readonly channels = new Map<number, (message: unknown) => void>();
  private nextChannel = 1;
  private readonly closeHandlers = new Set<() => unknown>();

  constructor(
    readonly label: string,
    private readonly answers: Record<string, CommandAnswer> = {},
  ) {}

  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ command, args });
    if (!(command in this.answers)) throw new Error(`Unknown command ${command}.`);
    const answer = this.answers[command];
    const value = typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
    if (value instanceof Error) throw value;
    return value;
  }

  listen(event: string, handler: (payload: unknown) => void): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set!.delete(handler);
  }

  channel(onMessage: (message: unknown) => void): ChannelHandle {
    const id = this.nextChannel++;
    this.channels.set(id, onMessage);
    return { id, toJSON: () => ({ __channel__: id }) };
  }

  onCloseRequested(handler: () => unknown): () => void {
    this.closeHandlers.add(handler);
    return () => this.closeHandlers.delete(handler);
  }

  /** Whether the page said it answers its window's own keys. */
  windowKeysTaken = false;

  takeWindowKeys(): void {
    this.windowKeysTaken = true;
  }

  /** Test side: the user asks to close the window; settles when it would close. */
  async requestClose(): Promise<void> {
    await Promise.allSettled([...this.closeHandlers].map(async (h) => h()));
  }

  /** Test side: push an event to the page. */
  emit(event: string, payload: unknown): void {
    for (const h of this.listeners.get(event) ?? []) h(payload);
  }

  /** Test side: deliver a message over a channel (the latest one when no id). */
  send(message: unknown, id = this.nextChannel - 1): void {
    this.channels.get(id)?.(message);
  }

  answer(command: string, value: CommandAnswer): void {
    this.answers[command] = value;
  }
}
