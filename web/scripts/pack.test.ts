import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
// @ts-expect-error plain JavaScript module without type declarations
import { findInlineScripts, generateCpp, packDirectory } from './pack.mjs';

let dist: string;

beforeEach(() => {
  dist = mkdtempSync(join(tmpdir(), 'pack-test-'));
});
afterEach(() => {
  rmSync(dist, { recursive: true, force: true });
});

function put(path: string, content: string | Buffer) {
  const full = join(dist, path);
  mkdirSync(join(full, '..'), { recursive: true });
  writeFileSync(full, content);
}

const page = (head: string, body = '') =>
  `<!doctype html><html lang="en"><head><meta charset="utf-8" />${head}</head><body>${body}</body></html>`;

// Reads the generated C++ back: key -> { type, size, bytes }.
function parseGenerated(cpp: string) {
  const literals = new Map<string, Buffer>();
  for (const m of cpp.matchAll(/constexpr char (file_\d+)\[\] =\s*((?:"[^"]*"\s*)+);/g)) {
    const octal = m[2].replace(/"\s*"/g, '').replace(/"/g, '');
    const bytes = (octal.match(/\\[0-7]{3}/g) ?? []).map((e) => parseInt(e.slice(1), 8));
    literals.set(m[1], Buffer.from(bytes));
  }
  const files = new Map<string, { type: string; size: number; bytes: Buffer }>();
  for (const m of cpp.matchAll(/\{"([^"]+)", "([^"]+)", \{(file_\d+), sizeof \3 - 1\}, (\d+)\}/g)) {
    const stored = literals.get(m[3])!;
    files.set(m[1], { type: m[2], size: Number(m[4]), bytes: brotliDecompressSync(stored) });
  }
  const hashes = [...cpp.matchAll(/^ {4}"('sha256-[^']+')",$/gm)].map((m) => m[1]);
  return { files, hashes };
}

describe('inline scripts', () => {
  it.each([
    ['<script>alert(1)</script>'],
    ['<script type="module">import "./x.js"</script>'],
    ['<SCRIPT>x()</SCRIPT>'],
    ['<script></script>'],
    ['<div onclick="go()"></div>'],
    ['<body onload=go()>'],
    ['<a href="javascript:go()">x</a>'],
  ])('finds %s', (html) => {
    expect(findInlineScripts(page('', html))).not.toHaveLength(0);
  });

  it.each([
    ['<script type="module" crossorigin src="./assets/pet-1.js"></script>'],
    ['<link rel="modulepreload" crossorigin href="./assets/core-1.js">'],
    ['<!-- <script>old()</script> -->'],
    ['<style nonce="__STYLE_NONCE__">canvas{display:block}</style>'],
    ['<p>Say onion = tasty, or javascript: rocks</p>'],
  ])('accepts %s', (html) => {
    expect(findInlineScripts(page(html))).toEqual([]);
  });

  it('makes the packer refuse the page', () => {
    put('index.html', page('', '<script>alert(1)</script>'));
    expect(() => packDirectory(dist)).toThrow(/\/index\.html has inline script/);
  });
});

describe('packing', () => {
  it('round-trips every file with its type, size and bytes', () => {
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 255, 34, 92, 10]);
    put('index.html', page('<script type="module" crossorigin src="./assets/manager-a.js"></script>'));
    put('pet.html', page('<style nonce="__STYLE_NONCE__">x{}</style>'));
    put('assets/manager-a.js', 'console.log("manager")\n');
    put('assets/Meter-b.js', 'export const m = 1;\n');
    put('assets/mood-c.js', 'export const mood = "\\u00e9";\n');
    put('assets/items-d.png', png);
    put('assets/sfx-e.wav', Buffer.alloc(0));

    const { files, hashes } = parseGenerated(generateCpp(packDirectory(dist)));

    expect([...files.keys()]).toEqual([
      '/assets/Meter-b.js',
      '/assets/items-d.png',
      '/assets/manager-a.js',
      '/assets/mood-c.js',
      '/assets/sfx-e.wav',
      '/index.html',
      '/pet.html',
    ]);
    expect(files.get('/assets/items-d.png')).toEqual({ type: 'image/png', size: png.length, bytes: png });
    expect(files.get('/assets/sfx-e.wav')!.size).toBe(0);
    expect(files.get('/assets/sfx-e.wav')!.type).toBe('audio/wav');
    expect(files.get('/pet.html')!.bytes.toString()).toContain('__STYLE_NONCE__');
    expect(files.get('/index.html')!.type).toBe('text/html');

    // One hash per script, ordered by name without regard to case.
    const sha = (text: string) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
    expect(hashes).toEqual([
      sha('console.log("manager")\n'),
      sha('export const m = 1;\n'),
      sha('export const mood = "\\u00e9";\n'),
    ]);
    expect(hashes[0]).toHaveLength(53);
  });

  it('refuses a missing folder with a clear message', () => {
    expect(() => packDirectory(join(dist, 'nowhere'))).toThrow(/build the pages first/);
  });

  it('refuses a folder without the manager page', () => {
    put('pet.html', page(''));
    expect(() => packDirectory(dist)).toThrow(/no index\.html/);
  });
});
