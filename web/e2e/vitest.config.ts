// Page tests in headless Chromium against a mock shell, over the built pages
// in dist/ (run `npm run build` first; `npm run test:e2e` does).
import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

const web = resolve(import.meta.dirname, '..');

export default defineConfig({
  root: web,
  resolve: { alias: { '@shared': resolve(web, 'shared') } },
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // expect.poll watches for a state the page reaches on a later frame; the
    // limit says when it fails, and a loaded two-core machine needs many
    // times the idle time (passing runs never wait for it).
    expect: { poll: { timeout: 20_000 } },
  },
});
