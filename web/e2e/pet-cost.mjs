// What one more pet page costs in headless Chromium, as a stand-in until pets
// run in the program's own windows. All pages share one renderer process (as
// pets share one web process in the program); each phase opens N pages and
// reports, per page, the added CPU share of the renderer and of the
// compositor (GPU process), the added PSS of the renderer, and the page's own
// script and task time and its JS heap from the browser's performance counters.
//
//   npm run build && node e2e/pet-cost.mjs [seconds per phase, default 20] [pages, default 4]
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { PET_POLICY, installPetShell, sheetPath } from './pet-shell.mjs';

const dist = resolve(import.meta.dirname, '..', 'dist');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.png': 'image/png' };

/** The built pages and the sheet on a loopback port. */
function startPages() {
  if (!existsSync(join(dist, 'pet.html'))) throw new Error('web/dist is missing: run `npm run build` first.');
  const sheet = sheetPath();
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path === '/sheet.png' && sheet) return res.writeHead(200, { 'Content-Type': 'image/png' }).end(readFileSync(sheet));
    const file = normalize(join(dist, path));
    if (!file.startsWith(dist) || !existsSync(file)) return res.writeHead(404).end();
    const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
    if (extname(file) === '.html') headers['Content-Security-Policy'] = PET_POLICY;
    const body = extname(file) === '.html' ? readFileSync(file, 'utf8').replaceAll('__STYLE_NONCE__', '4242') : readFileSync(file);
    res.writeHead(200, headers).end(body);
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () =>
      done({ base: `http://127.0.0.1:${server.address().port}`, hasSheet: !!sheet, close: () => server.close() }),
    ),
  );
}

const seconds = Number(process.argv[2] ?? 20);
const count = Number(process.argv[3] ?? 4);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function pss(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : NaN;
  } catch {
    return NaN;
  }
}

async function processes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const out = { renderer: 0, gpu: 0, pss: 0 };
  for (const p of processInfo) {
    if (p.type === 'renderer') {
      out.renderer += p.cpuTime;
      out.pss += pss(p.id);
    } else if (p.type.toLowerCase() === 'gpu') {
      out.gpu += p.cpuTime;
    }
  }
  return out;
}

async function measure(cdp, pages) {
  const sessions = await Promise.all(pages.map((p) => p.context().newCDPSession(p)));
  for (const s of sessions) await s.send('Performance.enable');
  const metric = async () =>
    Promise.all(
      sessions.map(async (s) => {
        const { metrics } = await s.send('Performance.getMetrics');
        const get = (n) => metrics.find((m) => m.name === n)?.value ?? 0;
        return { script: get('ScriptDuration'), task: get('TaskDuration'), heap: get('JSHeapUsedSize') };
      }),
    );
  const p0 = await processes(cdp);
  const m0 = await metric();
  await sleep(seconds * 1000);
  const p1 = await processes(cdp);
  const m1 = await metric();
  const per = (a, b) => (pages.length ? (100 * (b - a)) / seconds / pages.length : 0);
  return {
    renderer: (100 * (p1.renderer - p0.renderer)) / seconds,
    gpu: (100 * (p1.gpu - p0.gpu)) / seconds,
    pss: p1.pss,
    script: per(m0.reduce((a, m) => a + m.script, 0), m1.reduce((a, m) => a + m.script, 0)),
    task: per(m0.reduce((a, m) => a + m.task, 0), m1.reduce((a, m) => a + m.task, 0)),
    heap: pages.length ? m1.reduce((a, m) => a + m.heap, 0) / pages.length : 0,
  };
}

const served = await startPages();
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--renderer-process-limit=1',
  ],
});
try {
  const cdp = await browser.newBrowserCDPSession();
  const context = await browser.newContext({ viewport: { width: 96, height: 139 } });
  const anchor = await context.newPage();
  await anchor.goto(`${served.base}/index.html`);
  await sleep(2000);
  const base = await measure(cdp, []);
  console.log(`baseline (one blank page): renderer ${base.renderer.toFixed(2)}%, compositor ${base.gpu.toFixed(2)}%, renderers' PSS ${(base.pss / 1024).toFixed(1)} MiB`);

  for (const [name, options] of [
    ['idle pet (paused)', { paused: true }],
    ['wandering pet (lively)', { paused: false, settings: { wander: true, activity: 'lively' }, display: { w: 1920, h: 1040 } }],
  ]) {
    const pages = [];
    for (let i = 0; i < count; i++) {
      const page = await context.newPage();
      await page.addInitScript(installPetShell, { hasSheet: served.hasSheet, scale: 0.5, ...options });
      await page.goto(`${served.base}/pet.html`);
      pages.push(page);
    }
    await sleep(3000);
    const m = await measure(cdp, pages);
    console.log(
      `${name.padEnd(24)} per pet: renderer +${((m.renderer - base.renderer) / count).toFixed(2)}% of a core, ` +
        `compositor +${((m.gpu - base.gpu) / count).toFixed(2)}%, renderers' PSS +${((m.pss - base.pss) / 1024 / count).toFixed(1)} MiB; ` +
        `page tasks ${m.task.toFixed(2)}%, of which script ${m.script.toFixed(2)}%; JS heap ${(m.heap / 1024 / 1024).toFixed(2)} MiB`,
    );
    for (const p of pages) await p.close();
    await sleep(2000);
  }
} finally {
  await browser.close();
  served.close();
}
