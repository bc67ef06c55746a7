// The pet page's stand-in for the program in headless Chromium: a bridge that
// answers the pet commands from a sheet it measures itself, records every call
// and lets a test push channel messages (window.__pet.send). Shared by the
// page tests (pet.e2e.ts) and the cost script (pet-cost.mjs).
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';

const web = resolve(import.meta.dirname, '..');

/** The page's policy in the program: no inline scripts, styles only through the CSSOM. */
export const PET_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'nonce-4242'; img-src 'self' data: blob:; connect-src 'self' blob:; font-src 'self' data:";

/** The starter cat from the build tree when it exists (PET_SHEET=<png> picks another), else none. */
export function sheetPath() {
  const candidates = [process.env.PET_SHEET, resolve(web, '../build/resources/starters/mochi/spritesheet.png')];
  return candidates.find((p) => p && existsSync(p)) ?? null;
}

// Runs in the page before its scripts: a bridge that answers the pet commands,
// records them, and lets the test push channel messages.
export function installPetShell({ hasSheet, rows = null, scale = 1, settings = {}, paused = true, display = { w: 192, h: 279 } }) {
  const calls = [];
  const violations = [];
  let deliver = null;
  document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));

  async function drawnSheet() {
    // A round pixel critter in every cell, when no sheet file is at hand.
    const c = new OffscreenCanvas(8 * 192, 11 * 208);
    const g = c.getContext('2d');
    for (let r = 0; r < 11; r++) {
      for (let f = 0; f < 8; f++) {
        const x = f * 192;
        const y = r * 208 + (f % 2) * 4;
        g.fillStyle = '#1b1a20';
        g.fillRect(x + 52, y + 92, 88, 100);
        g.fillRect(x + 56, y + 72, 20, 24);
        g.fillRect(x + 116, y + 72, 20, 24);
        g.fillStyle = '#8fb8de';
        g.fillRect(x + 56, y + 96, 80, 92);
        g.fillRect(x + 60, y + 78, 12, 20);
        g.fillRect(x + 120, y + 78, 12, 20);
        g.fillStyle = '#1b1a20';
        g.fillRect(x + 76, y + 120, 8, 12);
        g.fillRect(x + 108, y + 120, 8, 12);
      }
    }
    return URL.createObjectURL(await c.convertToBlob());
  }

  async function petView() {
    const url = hasSheet ? '/sheet.png' : await drawnSheet();
    if (rows) return view(url, rows);
    const bitmap = await createImageBitmap(await (await fetch(url)).blob());
    const g = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d', { willReadFrequently: true });
    g.drawImage(bitmap, 0, 0);
    const data = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const rowsCount = Math.round(bitmap.height / 208);
    const measured = [];
    for (let r = 0; r < rowsCount; r++) {
      let frames = 0;
      let [top, left, bottom, right] = [208, 192, 0, 0];
      for (let f = 0; f < 8; f++) {
        let any = false;
        for (let y = 0; y < 208; y++) {
          for (let x = 0; x < 192; x++) {
            if (data[((r * 208 + y) * bitmap.width + f * 192 + x) * 4 + 3] < 9) continue;
            any = true;
            top = Math.min(top, y);
            bottom = Math.max(bottom, y + 1);
            left = Math.min(left, x);
            right = Math.max(right, x + 1);
          }
        }
        if (any) frames = f + 1;
      }
      measured.push(frames ? { frames, bottom, top, left, right } : { frames: 0, bottom: 208, top: 0, left: 0, right: 192 });
    }
    return view(url, measured);
  }

  function view(url, rows) {
    return {
      key: 'l_mochi', id: 'mochi', displayName: 'Mochi', description: '', kind: null,
      version: rows.length >= 11 ? 2 : 1, source: 'library', layout: { kind: 'codex' }, rows,
      runFacing: null, sheetUrl: url, thumbUrl: '', dir: '', added: 0,
    };
  }

  const answers = {
    pet_init: async () => {
      const pet = await petView();
      window.__pet.rows = pet.rows;
      // Standing on the floor, so nothing falls while a scene plays.
      return {
        pet,
        instance: { id: '0a1b2c3d', petKey: 'l_mochi', scale, x: 0, y: 0, stay: false, lane: 'bottom' },
        settings: { wander: false, activity: 'normal', walkSpeed: 'normal', gravity: true, hoverCard: true, runFlipped: [], ...settings },
        displays: [{ x: 0, y: 0, w: display.w, h: display.h, wx: 0, wy: 0, ww: display.w, wh: display.h, scale: 1 }],
        x: 0,
        y: display.h - pet.rows[0].bottom * scale,
        paused,
        hidden: false,
        pen: null,
        needs: { food: 80, energy: 80, fun: 80, bond: 30, asleep: false },
        hat: null,
        quiet: false,
        saver: false,
        mover: false,
      };
    },
    pet_collect: () => 1234,
  };

  window.__purrlocke = {
    label: 'pet-0a1b2c3d',
    async invoke(command, args = {}) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const answer = answers[command];
      return answer ? answer(args) : null;
    },
    listen: () => () => {},
    channel(onMessage) {
      deliver = onMessage;
      return { id: 1, toJSON: () => ({ __channel__: 1 }) };
    },
  };
  window.__pet = {
    rows: null,
    calls,
    violations,
    send: (m) => deliver(m),
  };
}
