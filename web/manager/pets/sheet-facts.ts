// The texts of the pet sheet: titles, status, facts and the run-direction note.
import type { PetView, RunFacing } from '@shared/sheet';

export const SCALE_MIN = 25;
export const SCALE_MAX = 150;
export const SCALE_STEP = 5;
export const DEFAULT_SCALE = 0.5;

/** The size slider's value, in percent, for a stored scale. */
export function scalePercent(scale: number | undefined): number {
  const value = typeof scale === 'number' && Number.isFinite(scale) ? scale : DEFAULT_SCALE;
  return Math.round(value * 100);
}

/** The scale the slider sends: within 0.25 to 1.5 whatever the slider reported. */
export function scaleToSend(percent: number): number {
  const clamped = Math.min(SCALE_MAX, Math.max(SCALE_MIN, Math.round(percent / SCALE_STEP) * SCALE_STEP));
  return clamped / 100;
}

export function statusText(count: number): { text: string; title: string; out: boolean } {
  if (count <= 0) return { text: 'Resting', title: 'Not on the desktop', out: false };
  return { text: count === 1 ? 'Out' : `${count} out`, title: 'On the desktop now', out: true };
}

export function summonTitle(name: string, count: number): string {
  return count > 0 ? `Put another ${name} on the desktop` : `Put ${name} on the desktop`;
}

export function homeTitle(count: number): string {
  return count > 1 ? `Send all ${count} home` : 'Send it home';
}

export function runNote(runFacing: RunFacing | null | undefined): string {
  if (!runFacing) return 'Plays the run rows as labelled.';
  if (runFacing.row1 === runFacing.row2) return `Both run rows face ${runFacing.row1}; one is mirrored.`;
  if (runFacing.row1 === 'left') return 'Run rows were swapped; fixed.';
  return 'Run rows face the right way.';
}

export interface Fact {
  label: string;
  value: string;
  code?: boolean;
}

/** The Info panel's facts after "Collection". */
export function petFacts(pet: PetView): Fact[] {
  const facts: Fact[] = [];
  const layout = pet.layout;
  const rows = pet.rows ?? [];
  if (layout?.kind === 'animation') {
    facts.push({ label: 'Format', value: 'Animation (GIF/WebP)' });
    facts.push({ label: 'Frames', value: `${Math.max(1, rows[0]?.frames ?? 1)} · ${layout.cellW}×${layout.cellH}` });
  } else {
    facts.push({ label: 'Format', value: `Codex sheet, V${pet.version}` });
    facts.push({ label: 'Sheet', value: `${rows.length === 11 ? '1536×2288' : '1536×1872'} · ${rows.length} rows` });
  }
  if (pet.kind) facts.push({ label: 'Kind', value: pet.kind });
  facts.push({ label: 'From', value: pet.source === 'codex' ? '~/.codex/pets' : 'Purrlocke library' });
  facts.push({ label: 'ID', value: pet.id, code: true });
  return facts;
}
