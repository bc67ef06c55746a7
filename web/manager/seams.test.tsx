// @vitest-environment jsdom
// Before the manager window closes (and before the program quits) keys still
// arriving are waited for, a field still being typed in commits, the tabs'
// pending saves run, and a guard that never settles holds the close for a
// bounded time only.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeGuards, inputQuietMs, noteInputs, runCloseGuards } from './seams';
import { useCommitField } from './widgets/widgets';

function Field(props: { onCommit: (text: string) => void }) {
  const field = useCommitField('old', props.onCommit);
  return <input aria-label="Name" {...field} />;
}

noteInputs(window);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  closeGuards.length = 0;
  render(null, document.body);
  vi.useRealTimers();
});

describe('close guards', () => {
  it('waits for the typing to rest, commits the field being edited, then waits for the guards', async () => {
    const seen: string[] = [];
    act(() => render(<Field onCommit={(text) => seen.push(`commit ${text}`)} />, document.body));
    const input = document.querySelector('input')!;
    const type = (text: string) =>
      act(() => {
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    act(() => input.focus());
    type('typ');
    let finish!: () => void;
    closeGuards.push(() => {
      seen.push('guard');
      return new Promise<void>((resolve) => (finish = resolve));
    });
    let closed = false;
    const closing = runCloseGuards().then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(inputQuietMs - 50);
    // A key that was on its way when the close came.
    type('typed');
    await vi.advanceTimersByTimeAsync(inputQuietMs - 1);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen).toEqual(['commit typed', 'guard']);
    expect(closed).toBe(false);
    finish();
    await closing;
    expect(closed).toBe(true);
  });

  it('a guard that never settles is waited for only up to the limit', async () => {
    closeGuards.push(() => new Promise(() => {}));
    let closed = false;
    void runCloseGuards(1000).then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(closed).toBe(true);
  });
});
