// The two pixel faces as the pages get them: every character the faces carry
// renders exactly as its glyph map draws it, and the texts the pages write in
// these faces use only characters the faces carry, at sizes where one font
// pixel is a whole block of CSS pixels.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { defaultSettings, snapshot } from '../manager/fixtures';
import { sample } from '../manager/system/fixtures';
import { inkRows, openPage, screenshot, type ShellConfig, useBrowser } from './harness';

interface Face {
  family: string;
  rowsAbove: number;
  cap: number;
  below: number;
  glyphs: Record<string, { advance: number; rows: string[] }>;
}

const web = resolve(import.meta.dirname, '..');
// The glyphs as the font build composes them.
const faces = JSON.parse(
  execFileSync('/usr/bin/python3', [resolve(web, 'theme/tools/build-fonts.py'), '--glyphs'], { encoding: 'utf8', maxBuffer: 1 << 26 }),
) as Record<'pixel' | 'mini', Face>;
const byFamily = new Map(Object.values(faces).map((f) => [f.family, f]));
const hex = (ch: string) => ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0');
/** One font pixel is two CSS pixels at the theme's sizes. */
const themeSize = (face: Face) => (face.cap + face.below) * 2;

const session = useBrowser();

const GB = 1024 ** 3;

function shell(theme: 'system' | 'light' | 'dark' = 'system'): ShellConfig {
  const settings = { ...defaultSettings(), theme, sysmon: { enabled: true, trayLine: false, refreshSecs: 2, temperature: 'system' } };
  return {
    answers: {
      get_snapshot: snapshot({ settings }),
      take_imports: [],
      manager_ready: null,
      rescan: null,
      update_settings: null,
      app_action: null,
      // The readings the System list was seen to garble: "1.5 GB of 24 GB" and "Load 5".
      sysmon_sample: sample({
        cpu: { usage: 37, cores: [{ usage: 30, kind: 'unknown' }, { usage: 44, kind: 'unknown' }], load: { one: 5, five: 4.25, fifteen: 3 }, user: 20, system: 17 },
        memory: { total: 24 * GB, used: 1.5 * GB, swapTotal: 2 * GB, swapUsed: 0.25 * GB, app: null, wired: null, compressed: null, cached: 3 * GB, pressure: null },
        disks: {
          volumes: [{ name: 'System', mount: '/', total: 512e9, available: 187.4e9, startup: true }],
          readRate: 2.5e6, writeRate: 640e3, readsPerSec: 12, writesPerSec: 4, readTotal: 12e9, writeTotal: 3.1e9,
        },
        network: { rxRate: 1.25e6, txRate: 48e3, rxTotal: 8e9, txTotal: 1e9, packetsIn: 120, packetsOut: 40, interface: 'wlan0', ipv4: '192.168.1.20' },
        temps: {
          chip: null, cpu: 52, gpu: null, board: null, ssd: 41, battery: null, hottest: { label: 'Package id 0', celsius: 52 },
          sensors: [{ label: 'Package id 0', celsius: 52 }, { label: 'Composite', celsius: 41 }], thermal: null,
        },
        gpus: [{ model: 'Test Graphics', cores: null, usage: 8, renderer: null, tiler: null, memoryInUse: 256 * 1024 ** 2 }],
      }),
    },
  };
}

async function settle(page: Page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

interface Run {
  family: string;
  size: number;
  text: string;
  where: string;
}

/** Every visible text run on the page drawn in one of the pixel faces. */
function pixelTexts(page: Page): Promise<Run[]> {
  return page.evaluate(() => {
    const runs: Run[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent ?? '';
      const el = node.parentElement;
      if (!el || !text.trim() || el.getClientRects().length === 0) continue;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden' || style.display === 'none') continue;
      const family = style.fontFamily.split(',')[0].replace(/["']/g, '').trim();
      if (!family.startsWith('Purrlocke')) continue;
      runs.push({ family, size: parseFloat(style.fontSize), text, where: el.className || el.tagName });
    }
    return runs;
  });
}

/** Characters of the runs that their face does not carry (emoji are the system's). */
function missing(runs: Run[]): string[] {
  const out = new Set<string>();
  for (const run of runs) {
    const face = byFamily.get(run.family)!;
    for (const ch of run.text) {
      if (/\s/u.test(ch) || /\p{Emoji_Presentation}/u.test(ch)) continue;
      if (!face.glyphs[hex(ch)]) out.add(`${ch} (U+${hex(ch)}) in ${run.family}: "${run.text}"`);
    }
  }
  return [...out];
}

describe('the pixel faces', () => {
  it('render every character they carry as the glyph map draws it', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, shell());
    await page.waitForSelector('.ase-tabs .ase-tab');
    for (const face of Object.values(faces)) {
      const chars = Object.keys(face.glyphs).map((h) => String.fromCodePoint(parseInt(h, 16)));
      const drawn = await page.evaluate(
        async ({ family, size, rows, baseline, chars }) => {
          await document.fonts.load(`${size}px "${family}"`, chars.join(''));
          const pad = 4;
          const canvas = document.createElement('canvas');
          canvas.width = 64;
          canvas.height = rows * 2 + pad * 2;
          const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
          const out: Record<string, { width: number; rows: string[] }> = {};
          for (const ch of chars) {
            ctx.clearRect(0, 0, canvas.width, canvas.height);
            ctx.font = `${size}px "${family}"`;
            ctx.textBaseline = 'alphabetic';
            ctx.fillStyle = '#000';
            ctx.fillText(ch, pad, pad + baseline * 2);
            const width = ctx.measureText(ch).width;
            const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
            const columns = Math.max(1, Math.round(width / 2) - 1);
            const bitmap: string[] = [];
            for (let y = 0; y < rows; y++) {
              let line = '';
              for (let x = 0; x < columns; x++) {
                // The centre of the 2 x 2 block of each font pixel.
                const alpha = data[((pad + y * 2 + 1) * canvas.width + pad + x * 2 + 1) * 4 + 3];
                line += alpha > 127 ? '#' : '.';
              }
              bitmap.push(line);
            }
            out[ch] = { width, rows: bitmap };
          }
          return out;
        },
        { family: face.family, size: themeSize(face), rows: face.rowsAbove + face.cap + face.below, baseline: face.rowsAbove + face.cap, chars },
      );
      const wrong: string[] = [];
      for (const ch of chars) {
        const want = face.glyphs[hex(ch)];
        const got = drawn[ch];
        // Glyphs start at their first inked column; pad the drawing to the advance.
        const expected = want.rows.map((r) => r.padEnd(want.advance - 1, '.'));
        if (got.width !== want.advance * 2 || got.rows.join('/') !== expected.join('/')) {
          wrong.push(`${face.family} ${ch} U+${hex(ch)}: ${got.width}px ${got.rows.join('/')}, drawn as ${want.advance * 2}px ${expected.join('/')}`);
        }
      }
      expect(wrong).toEqual([]);
      expect(chars.length).toBeGreaterThanOrEqual(461);
    }
    // A sheet of both faces, 32 characters a line, for the eye.
    await page.evaluate((sets) => {
      const sheet = document.createElement('div');
      sheet.id = 'glyph-sheet';
      sheet.style.cssText = 'position:fixed;inset:0;z-index:99;padding:8px;background:var(--c-window_face);white-space:pre';
      for (const [cls, chars] of sets) {
        const block = document.createElement('div');
        block.className = cls;
        block.style.marginBottom = '8px';
        for (let i = 0; i < chars.length; i += 32) block.append(chars.slice(i, i + 32).join(''), document.createElement('br'));
        sheet.append(block);
      }
      document.body.append(sheet);
    }, [
      ['', Object.keys(faces.pixel.glyphs).map((h) => parseInt(h, 16)).sort((a, b) => a - b).map((c) => String.fromCodePoint(c))],
      ['ase-mini', Object.keys(faces.mini.glyphs).map((h) => parseInt(h, 16)).sort((a, b) => a - b).map((c) => String.fromCodePoint(c))],
    ] as [string, string[]][]);
    await settle(page);
    await screenshot(page, 'fonts-glyph-sheet', '#glyph-sheet');
    await context.close();
  });

  it.each([
    ['latin', 'Zażółć gęślą jaźń'],
    ['cyrillic', 'Съешь же ещё этих мягких французских булок'],
    // Accented capitals beside their lower case, and the Danish letters.
    ['capitals', 'Čaj pro Žluťoučký ŹŻ źż ĆĊ ćċ Ærø Øst Åben 47%'],
  ])('write the %s text wholly in both faces', async (name, pangram) => {
    const { context, page } = await openPage(session.browser, session.server.url, shell());
    await page.waitForSelector('.ase-tabs .ase-tab');
    const widths = await page.evaluate(async (text) => {
      const box = document.createElement('div');
      box.id = 'pangrams';
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:99;padding:8px;background:var(--c-window_face)';
      box.innerHTML = '<div class="ui"></div><div class="ase-mini"></div>';
      box.querySelector('.ui')!.textContent = text;
      box.querySelector('.ase-mini')!.textContent = text;
      document.body.append(box);
      await document.fonts.ready;
      const width = (el: Element) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return range.getBoundingClientRect().width;
      };
      return { ui: width(box.querySelector('.ui')!), mini: width(box.querySelector('.ase-mini')!) };
    }, pangram);
    await settle(page);
    await screenshot(page, `fonts-pangram-${name}`, '#pangrams');
    // A letter drawn from a fallback font would not have the face's advance.
    const advances = (face: Face) => [...pangram].reduce((sum, ch) => sum + (face.glyphs[hex(ch)]?.advance ?? NaN) * 2, 0);
    expect(widths.ui).toBe(advances(faces.pixel));
    expect(widths.mini).toBe(advances(faces.mini));
    expect(missing([{ family: faces.pixel.family, size: 14, text: pangram, where: '' }])).toEqual([]);
    expect(missing([{ family: faces.mini.family, size: 10, text: pangram, where: '' }])).toEqual([]);
    await context.close();
  });
});

describe('the System tab', () => {
  it('writes its list, units and labels only in characters the faces carry, at whole font pixels', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, shell());
    await page.locator('.ase-tabs .ase-tab', { hasText: 'System' }).click();
    await page.waitForSelector('.sysmon-entry');
    await page.waitForFunction(() => document.querySelector('.sysmon-entry[data-page="memory"] .sysmon-entry__detail')?.textContent?.includes('GB'));
    await settle(page);
    await screenshot(page, 'fonts-system-list', '.sysmon-list');
    const detail = (id: string) => page.locator(`.sysmon-entry[data-page="${id}"] .sysmon-entry__detail`);
    expect(await detail('memory').textContent()).toBe('1.5 GB of 24 GB');
    expect(await detail('cpu').textContent()).toBe('Load 5');
    const runs: Run[] = [];
    const pages = await page.locator('.sysmon-entry').evaluateAll((els) => els.map((e) => e.getAttribute('data-page')!));
    for (const id of pages) {
      await page.locator(`.sysmon-entry[data-page="${id}"]`).click();
      await page.waitForSelector(`.sysmon-entry.is-current[data-page="${id}"]`);
      await settle(page);
      if (id === 'memory' || id === 'cpu') await screenshot(page, `fonts-system-${id}`);
      runs.push(...(await pixelTexts(page)));
    }
    const list = runs.filter((r) => r.where.includes('sysmon-entry__detail'));
    expect(list.length).toBeGreaterThanOrEqual(pages.length - 1);
    for (const run of list) expect([run.family, run.size]).toEqual([faces.mini.family, 10]);
    expect(missing(runs)).toEqual([]);
    // One font pixel covers whole CSS pixels: 14 px steps for the UI face, 10 px for the mini face.
    const blurred = runs.filter((r) => r.size % themeSize(byFamily.get(r.family)!) !== 0).map((r) => `${r.family} ${r.size}px "${r.text}" (${r.where})`);
    expect([...new Set(blurred)]).toEqual([]);
    await context.close();
  });
});

/** The text's ink as a face draws it, two CSS pixels a font pixel, cut to the ink. */
describe.each(['pixel', 'mini'] as const)('a box that clips its text (%s face)', (key) => {
  it('keeps the marks over capitals inside its line', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, shell());
    await page.waitForSelector('.ase-tabs .ase-tab');
    const text = 'ŹŻŽ ĆČ ÉĚ Åben';
    await page.evaluate(
      async ({ text, mini }) => {
        const box = document.createElement('div');
        box.id = 'clipped';
        box.className = mini ? 'ase-mini' : '';
        // One line cut with an ellipsis, as titles and list rows are.
        box.style.cssText =
          'position:fixed;left:8px;top:8px;z-index:99;max-width:600px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis;line-height:normal;background:var(--c-window_face)';
        box.textContent = text;
        document.body.append(box);
        await document.fonts.ready;
      },
      { text, mini: key === 'mini' },
    );
    await settle(page);
    expect(await drawnInk(page, '#clipped')).toEqual(expectedInk(faces[key], text));
    await context.close();
  });
});

function expectedInk(face: Face, text: string): string[] {
  const rows = face.rowsAbove + face.cap + face.below;
  const line = Array.from({ length: rows }, () => '');
  for (const ch of text) {
    const g = face.glyphs[hex(ch)];
    for (let y = 0; y < rows; y++) line[y] += g.rows[y].padEnd(g.advance, '.');
  }
  const doubled = line.flatMap((r) => {
    const wide = [...r].map((c) => c + c).join('');
    return [wide, wide];
  });
  return cropInk(doubled);
}

function cropInk(rows: string[]): string[] {
  const ys = rows.flatMap((r, y) => (r.includes('#') ? [y] : []));
  const xs = rows.flatMap((r) => [...r].flatMap((c, x) => (c === '#' ? [x] : [])));
  if (!ys.length) return [];
  const [x0, x1] = [Math.min(...xs), Math.max(...xs)];
  return rows.slice(ys[0], ys[ys.length - 1] + 1).map((r) => r.slice(x0, x1 + 1));
}

/** The ink of an element as the page shows it, cut to the ink. */
async function drawnInk(page: Page, selector: string): Promise<string[]> {
  return cropInk(await inkRows(page, selector));
}

describe.each(['light', 'dark'] as const)('the System chart (%s)', (theme) => {
  it('writes "%" in its corner and its note as the small face draws it', async () => {
    const config = shell(theme);
    const first = config.answers.sysmon_sample as ReturnType<typeof sample>;
    config.answers.sysmon_sample = { ...first, cpu: { ...first.cpu, usage: 46 } };
    const { context, page } = await openPage(session.browser, session.server.url, config, { colorScheme: theme });
    await page.locator('.ase-tabs .ase-tab', { hasText: 'System' }).click();
    await page.locator('.sysmon-entry[data-page="cpu"]').click();
    await page.waitForSelector('.sysmon-entry.is-current[data-page="cpu"]');
    await page.waitForSelector('.sysmon-chart .sysmon-spark__label');
    // The first reading is in; a second gives the chart its note: "… average 47%, peak 48%".
    await page.waitForFunction(() => document.body.textContent?.includes('46%'));
    await page.evaluate((s) => (window as unknown as { __shell: { answer: (c: string, v: unknown) => void } }).__shell.answer('sysmon_sample', s), {
      ...first,
      cpu: { ...first.cpu, usage: 48 },
    });
    await page.waitForFunction(() => /peak 48%$/.test(document.querySelector('.sysmon-chart__note')?.textContent ?? ''));
    await settle(page);
    await screenshot(page, `fonts-system-chart-${theme}`, '.sysmon-chart');
    const corner = page.locator('.sysmon-chart .sysmon-spark__label');
    expect(await corner.textContent()).toBe('100%');
    expect(await drawnInk(page, '.sysmon-chart .sysmon-spark__label')).toEqual(expectedInk(faces.mini, '100%'));
    const note = (await page.locator('.sysmon-chart__note').textContent())!;
    expect(note).toMatch(/average 4[67]%, peak 48%$/);
    expect(await drawnInk(page, '.sysmon-chart__note')).toEqual(expectedInk(faces.mini, note));
    await context.close();
  });
});

describe('every tab', () => {
  it('writes in the pixel faces only characters they carry', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, shell());
    await page.waitForSelector('.ase-tabs .ase-tab');
    const tabs = await page.locator('.ase-tabs .ase-tab').allTextContents();
    const runs: Run[] = [];
    for (const tab of tabs) {
      await page.locator('.ase-tabs .ase-tab', { hasText: tab }).first().click();
      await page.waitForSelector('.ase-tab.is-active');
      await settle(page);
      runs.push(...(await pixelTexts(page)));
    }
    expect(runs.length).toBeGreaterThan(50);
    expect(missing(runs)).toEqual([]);
    await context.close();
  });
});
