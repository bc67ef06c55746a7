// Packs the built pages (web/dist) into a C++ source file: every file
// Brotli-compressed, keyed by its path ("/index.html", "/assets/pet-….js"),
// with its content type, and the SHA-256 sources of every script for the
// pages' content security policy.
//
//   node web/scripts/pack.mjs <dist folder> <output .cpp>
//
// Pages must not carry inline scripts (the policy would have to allow them):
// the packer refuses a page with one.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib } from 'node:zlib';

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.wav': 'audio/wav',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.txt': 'text/plain',
};

const SCRIPT_EXTENSIONS = new Set(['.js', '.mjs']);

export class PackError extends Error {}

export function contentType(key) {
  return CONTENT_TYPES[extname(key).toLowerCase()] ?? 'application/octet-stream';
}

/** The policy source that allows exactly this script text. */
export function scriptHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

/**
 * Inline scripts in an HTML text: script elements without a src, event
 * handler attributes and javascript: URLs. Returns a description of each.
 */
export function findInlineScripts(html) {
  const found = [];
  const text = html.replace(/<!--[\s\S]*?-->/g, '');
  const scriptTag = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  for (const m of text.matchAll(scriptTag)) {
    if (!/\ssrc\s*=/i.test(` ${m[1]}`)) found.push(`inline <script> "${m[2].trim().slice(0, 40)}"`);
  }
  const tag = /<[a-zA-Z][^>]*>/g;
  for (const m of text.matchAll(tag)) {
    const handler = m[0].match(/\s(on[a-z]+)\s*=/i);
    if (handler) found.push(`event handler attribute ${handler[1]}`);
    if (/=\s*["']?\s*javascript:/i.test(m[0])) found.push('javascript: URL');
  }
  return found;
}

function listFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else out.push(full);
    }
  };
  walk(root);
  return out;
}

function byteCompare(a, b) {
  return Buffer.compare(Buffer.from(a), Buffer.from(b));
}

/**
 * Reads every file of `distDir` and returns the table: files sorted by key
 * (byte order), each { key, type, size, data (Brotli) }, and the script
 * hashes ordered by key without regard to case.
 */
export function packDirectory(distDir) {
  let stat;
  try {
    stat = statSync(distDir);
  } catch {
    throw new PackError(`${distDir} is missing: build the pages first (make pages, or npm run build in web/).`);
  }
  if (!stat.isDirectory()) throw new PackError(`${distDir} is not a folder.`);

  const files = [];
  const scripts = [];
  for (const full of listFiles(distDir)) {
    const key = '/' + relative(distDir, full).split(sep).join('/');
    const bytes = readFileSync(full);
    const type = contentType(key);
    if (type === 'text/html') {
      const inline = findInlineScripts(bytes.toString('utf8'));
      if (inline.length) throw new PackError(`${key} has inline script: ${inline.join(', ')}.`);
    }
    if (SCRIPT_EXTENSIONS.has(extname(key).toLowerCase())) scripts.push({ key, hash: scriptHash(bytes) });
    const data = brotliCompressSync(bytes, {
      params: {
        [zlib.BROTLI_PARAM_QUALITY]: 11,
        [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        [zlib.BROTLI_PARAM_MODE]: type.startsWith('text/') ? zlib.BROTLI_MODE_TEXT : zlib.BROTLI_MODE_GENERIC,
      },
    });
    files.push({ key, type, size: bytes.length, data });
  }
  if (!files.some((f) => f.key === '/index.html')) throw new PackError(`${distDir} has no index.html.`);
  files.sort((a, b) => byteCompare(a.key, b.key));
  scripts.sort((a, b) => byteCompare(a.key.toLowerCase(), b.key.toLowerCase()) || byteCompare(a.key, b.key));
  return { files, scriptHashes: scripts.map((s) => s.hash) };
}

function cString(text) {
  return JSON.stringify(text); // keys and types are plain ASCII paths
}

// Bytes as a C++ string literal in fixed three-digit octal escapes, so no
// escape can swallow the character after it.
function cBytes(buffer) {
  const lines = [];
  for (let i = 0; i < buffer.length; i += 48) {
    let line = '"';
    for (const byte of buffer.subarray(i, i + 48)) line += '\\' + byte.toString(8).padStart(3, '0');
    lines.push(line + '"');
  }
  return lines.length ? lines.join('\n    ') : '""';
}

export function generateCpp(table) {
  const out = [];
  out.push('// Generated from the built pages by web/scripts/pack.mjs. Do not edit.');
  out.push('#include <array>');
  out.push('');
  out.push('#include "assets/asset_table.h"');
  out.push('');
  out.push('namespace assets {');
  out.push('namespace {');
  out.push('');
  table.files.forEach((f, i) => {
    out.push(`// ${f.key}: ${f.size} bytes, ${f.data.length} stored`);
    out.push(`constexpr char file_${i}[] =\n    ${cBytes(f.data)};`);
  });
  out.push('');
  out.push(`constexpr std::array<Asset, ${table.files.length}> files{{`);
  table.files.forEach((f, i) => {
    out.push(`    {${cString(f.key)}, ${cString(f.type)}, {file_${i}, sizeof file_${i} - 1}, ${f.size}},`);
  });
  out.push('}};');
  out.push('');
  out.push(`constexpr std::array<std::string_view, ${table.scriptHashes.length}> script_hashes{{`);
  for (const h of table.scriptHashes) out.push(`    ${cString(h)},`);
  out.push('}};');
  out.push('');
  out.push('}  // namespace');
  out.push('');
  out.push('const AssetTable& embedded() {');
  out.push('    static const AssetTable table{files, script_hashes};');
  out.push('    return table;');
  out.push('}');
  out.push('');
  out.push('}  // namespace assets');
  out.push('');
  return out.join('\n');
}

export function pack(distDir, outFile) {
  const text = generateCpp(packDirectory(distDir));
  mkdirSync(dirname(outFile), { recursive: true });
  const temp = `${outFile}.tmp`;
  writeFileSync(temp, text);
  renameSync(temp, outFile);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const [distDir, outFile] = process.argv.slice(2);
  if (!distDir || !outFile) {
    console.error('usage: node pack.mjs <dist folder> <output .cpp>');
    process.exit(2);
  }
  try {
    pack(distDir, outFile);
  } catch (e) {
    console.error(`pack: ${e instanceof PackError ? e.message : e}`);
    process.exit(1);
  }
}
