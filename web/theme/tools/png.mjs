// A minimal PNG writer (8-bit RGBA, no interlace) and a pixel canvas to draw on.
import { deflateSync } from 'node:zlib';

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** Encodes RGBA pixels (width × height × 4 bytes) as a PNG file. */
export function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0; // filter: none
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export function parseColor(color) {
  if (color === null || color === undefined || color === 'transparent') return [0, 0, 0, 0];
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(color);
  if (!m) throw new Error(`bad colour ${color}`);
  let hex = m[1];
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  if (hex.length === 6) hex += 'ff';
  return [0, 2, 4, 6].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

/** A grid of pixels; colours are '#rrggbb' texts or null for transparent. */
export class Grid {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.cells = new Array(width * height).fill(null);
  }
  get(x, y) {
    return x >= 0 && y >= 0 && x < this.width && y < this.height ? this.cells[y * this.width + x] : null;
  }
  set(x, y, color) {
    if (x >= 0 && y >= 0 && x < this.width && y < this.height) this.cells[y * this.width + x] = color;
  }
  fill(x, y, w, h, color) {
    for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) this.set(i, j, color);
  }
  hline(x, y, w, color) {
    this.fill(x, y, w, 1, color);
  }
  vline(x, y, h, color) {
    this.fill(x, y, 1, h, color);
  }
  /** Draws a text map: one character per pixel, looked up in `palette`; unknown characters are skipped. */
  map(x, y, rows, palette) {
    rows.forEach((row, j) => [...row].forEach((ch, i) => ch in palette && this.set(x + i, y + j, palette[ch])));
  }
  /** Scales by a whole factor into RGBA bytes. */
  toRgba(scale = 1) {
    const w = this.width * scale;
    const h = this.height * scale;
    const out = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) out.set(parseColor(this.get(Math.floor(x / scale), Math.floor(y / scale))), (y * w + x) * 4);
    return out;
  }
  toPng(scale = 1) {
    return encodePng(this.width * scale, this.height * scale, this.toRgba(scale));
  }
  /** The same pixels as a scalable picture: one square per coloured pixel. */
  toSvg() {
    const squares = [];
    for (let y = 0; y < this.height; y++)
      for (let x = 0; x < this.width; x++) {
        const [r, g, b, a] = parseColor(this.get(x, y));
        if (a === 0) continue;
        const opacity = a === 255 ? '' : ` fill-opacity="${(a / 255).toFixed(3)}"`;
        squares.push(`<rect x="${x}" y="${y}" width="1" height="1" fill="rgb(${r},${g},${b})"${opacity}/>`);
      }
    return (
      `<svg xmlns="http://www.w3.org/2000/svg" width="${this.width}" height="${this.height}" viewBox="0 0 ${this.width} ${this.height}" shape-rendering="crispEdges">\n` +
      squares.join('\n') +
      '\n</svg>\n'
    );
  }
}
