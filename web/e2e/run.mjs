// Runs every headless-browser scenario in this folder (*.e2e.mjs), one after
// another; fails when any of them fails.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

const here = import.meta.dirname;
const scripts = readdirSync(here).filter((f) => f.endsWith('.e2e.mjs')).sort();
let failed = 0;
for (const script of scripts) {
  const { status } = spawnSync(process.execPath, [join(here, script)], { stdio: 'inherit' });
  if (status !== 0) {
    console.error(`${script} failed`);
    failed++;
  }
}
process.exit(failed ? 1 : 0);
