// Serves the built pages on a loopback port and opens them in headless
// Chromium with a mock shell in place of the program's bridge.
import { createReadStream, existsSync, mkdirSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

const web = resolve(import.meta.dirname, '..');
const dist = join(web, 'dist');
export const screenshotDir = join(web, 'e2e', 'screenshots');

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.wav': 'audio/wav',
};

export async function serveDist(): Promise<{ url: string; close: () => Promise<void> }> {
  if (!existsSync(join(dist, 'index.html'))) throw new Error('web/dist is missing: run `npm run build` first.');
  const server: Server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((ok) => server.close(() => ok())) };
}

/** The built pages' server and a browser, shared by one test file's tests. */
export interface BrowserSession {
  browser: Browser;
  server: Awaited<ReturnType<typeof serveDist>>;
}

/** Starts the server and the browser before the file's tests and closes both after them. */
export function useBrowser(options: { scrollbars?: boolean } = {}): BrowserSession {
  const session = {} as BrowserSession;
  beforeAll(async () => {
    session.server = await serveDist();
    session.browser = await launch(options);
  });
  afterAll(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

/** Headless Chromium; `scrollbars` draws them and gives them room, as the program's web view does. */
export function launch(options: { scrollbars?: boolean } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    ...(options.scrollbars ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export interface ShellConfig {
  label?: string;
  /** Command answers; a command without one fails with "… is not available yet". */
  answers: Record<string, unknown>;
  /** Commands that fail with the given sentence. */
  errors?: Record<string, string>;
  /** Answers of successive native menus (chosen ids or null). */
  menuChoices?: (string | null)[];
}

export interface ShellLog {
  kind: 'call' | 'listen' | 'keys';
  name: string;
  args?: Record<string, unknown>;
  at: number;
}

/** The mock shell, run in the page before any page script. */
function installMockShell(config: ShellConfig) {
  const log: ShellLog[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const answers = { ...config.answers };
  const errors = { ...(config.errors ?? {}) };
  const menuChoices = [...(config.menuChoices ?? [])];
  const channels = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;
  const shell = {
    log,
    menus: [] as unknown[],
    emit(event: string, payload: unknown) {
      for (const h of listeners.get(event) ?? []) h(JSON.parse(JSON.stringify(payload)));
    },
    answer(command: string, value: unknown) {
      delete errors[command];
      answers[command] = value;
    },
    fail(command: string, sentence: string) {
      errors[command] = sentence;
    },
    chooseNext(id: string | null) {
      menuChoices.push(id);
    },
    /** Sends a message through every channel the page made. */
    send(message: unknown) {
      for (const h of channels.values()) h(JSON.parse(JSON.stringify(message)));
    },
  };
  (window as unknown as { __shell: typeof shell }).__shell = shell;
  (window as unknown as { __purrlocke: unknown }).__purrlocke = {
    label: config.label ?? 'manager',
    invoke(command: string, args: Record<string, unknown> = {}) {
      log.push({ kind: 'call', name: command, args: JSON.parse(JSON.stringify(args)), at: performance.now() });
      if (command === 'menu:popup') {
        shell.menus.push(args.items);
        return Promise.resolve(menuChoices.length ? menuChoices.shift() : null);
      }
      if (command in errors) return Promise.reject(new Error(errors[command]));
      if (!(command in answers)) return Promise.reject(new Error(`${command} is not available yet`));
      return Promise.resolve(JSON.parse(JSON.stringify(answers[command] ?? null)));
    },
    listen(event: string, handler: (payload: unknown) => void) {
      log.push({ kind: 'listen', name: event, at: performance.now() });
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set!.delete(handler);
    },
    channel(onMessage: (message: unknown) => void) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      return { id, toJSON: () => ({ __channel__: id }) };
    },
    onCloseRequested() {
      return () => {};
    },
    takeWindowKeys() {
      log.push({ kind: 'keys', name: 'takeWindowKeys', at: performance.now() });
    },
  };
}

export async function openPage(
  browser: Browser,
  url: string,
  config: ShellConfig,
  options: { colorScheme?: 'light' | 'dark'; time?: Date; width?: number; height?: number; scale?: number; before?: (page: Page) => Promise<void> } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 940, height: options.height ?? 620 },
    deviceScaleFactor: options.scale ?? 1,
    timezoneId: 'Europe/Berlin',
    locale: 'en-US',
    colorScheme: options.colorScheme ?? 'light',
  });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  if (options.time) await page.clock.install({ time: options.time });
  await options.before?.(page);
  await page.addInitScript(installMockShell, config);
  await page.goto(url);
  await page.evaluate(() => document.fonts.ready);
  (page as unknown as { problems: string[] }).problems = problems;
  return { context, page };
}

export function shellLog(page: Page): Promise<ShellLog[]> {
  return page.evaluate(() => (window as unknown as { __shell: { log: ShellLog[] } }).__shell.log);
}

export function emit(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(([e, p]) => (window as unknown as { __shell: { emit: (e: string, p: unknown) => void } }).__shell.emit(e as string, p), [event, payload] as const);
}

/** Sends a message to the page through its channels (the card's, a pet's). */
export function sendMessage(page: Page, message: unknown): Promise<void> {
  return page.evaluate((m) => (window as unknown as { __shell: { send: (m: unknown) => void } }).__shell.send(m), message);
}

export async function screenshot(page: Page, name: string, selector?: string): Promise<void> {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  if (selector) await page.locator(selector).screenshot({ path });
  else await page.screenshot({ path });
}

/**
 * The picture of an element as the page shows it, one string a row: "#" for
 * a pixel far from the element's commonest colour (at least half as far as
 * the farthest one), "." for the rest.
 */
export async function inkRows(page: Page, selector: string): Promise<string[]> {

  const png = (await page.locator(selector).screenshot()).toString('base64');
  const rows = await page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, img.width, img.height).data;
    const counts = new Map<number, number>();
    for (let i = 0; i < px.length; i += 4) {
      const c = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
      counts.set(c, (counts.get(c) ?? 0) + 1);
    }
    const bg = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    const [r0, g0, b0] = [bg >> 16, (bg >> 8) & 255, bg & 255];
    const far = (i: number) => Math.abs(px[i] - r0) + Math.abs(px[i + 1] - g0) + Math.abs(px[i + 2] - b0);
    let max = 0;
    for (let i = 0; i < px.length; i += 4) max = Math.max(max, far(i));
    const out: string[] = [];
    for (let y = 0; y < img.height; y++) {
      let line = '';
      for (let x = 0; x < img.width; x++) line += far((y * img.width + x) * 4) > max / 2 ? '#' : '.';
      out.push(line);
    }
    return out;
  }, png);
  return rows;
}

/** Paints small Codex sheets (one coloured creature per frame, bobbing) and their thumbnails as data URLs. */
export function paintPetArt(colours: string[]) {
  const sheets: string[] = [];
  const thumbs: string[] = [];
  for (const colour of colours) {
    const sheet = document.createElement('canvas');
    sheet.width = 1536;
    sheet.height = 1872;
    const ctx = sheet.getContext('2d')!;
    for (let row = 0; row < 9; row++) {
      for (let frame = 0; frame < 6; frame++) {
        const x = frame * 192;
        const y = row * 208 + (frame % 2) * 4;
        ctx.fillStyle = '#1b1a20';
        ctx.fillRect(x + 50, y + 80, 92, 120);
        ctx.fillStyle = colour;
        ctx.fillRect(x + 54, y + 84, 84, 112);
        ctx.fillRect(x + 56, y + 44, 24, 40);
        ctx.fillRect(x + 112, y + 44, 24, 40);
        ctx.fillStyle = '#1b1a20';
        ctx.fillRect(x + 72 + row * 2, y + 110, 10, 10);
        ctx.fillRect(x + 110 + row * 2, y + 110, 10, 10);
      }
    }
    sheets.push(sheet.toDataURL('image/png'));
    const thumb = document.createElement('canvas');
    thumb.width = 96;
    thumb.height = 96;
    thumb.getContext('2d')!.drawImage(sheet, 40, 30, 112, 176, 14, 0, 68, 96);
    thumbs.push(thumb.toDataURL('image/png'));
  }
  return { sheets, thumbs };
}
