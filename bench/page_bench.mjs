// The show's page in headless chromium: the bytes to its first picture (gzip -9, as a server or
// content network sends them), the time from navigation to that picture, and the browser's
// processor time while a page stands and while effects run.
// Usage: node bench/page_bench.mjs  (BULLETEER_SITE and NODE_PATH as for the page's tests)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {SITE, SITE_FILES, browser, serve, scratch, writeFolder} from '../tests/web/harness.mjs';

const RUNS = 5;
const SAMPLE_MS = 5000;
const TICKS_PER_SECOND = 100;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function bytesToFirstPicture() {
  let total = 0;
  for (const file of SITE_FILES) {
    const size = zlib.gzipSync(fs.readFileSync(path.join(SITE, file)), {level: 9}).length;
    console.log(`page: ${file.padEnd(10)} ${String(size).padStart(7)} bytes gzip -9`);
    total += size;
  }
  console.log(`page: bytes to the first picture: ${total} (${(total / 1024).toFixed(1)} KiB; ` +
              'target under 300 KB); the font is inside show.wasm');
}

// Processor ticks of every process of the browser (its profile folder is on each one's command
// line).
function browserTicks(profile) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(profile)) continue;
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch (gone) {
      // A process that ended between the listing and the read.
    }
  }
  return ticks;
}

async function processorShare(chrome, url, settleMs) {
  const page = await chrome.context.newPage();
  await page.goto(url);
  await page.waitForTimeout(settleMs);
  const before = browserTicks(chrome.profile);
  await page.waitForTimeout(SAMPLE_MS);
  const used = browserTicks(chrome.profile) - before;
  await page.close();
  return (100 * used / TICKS_PER_SECOND) / (SAMPLE_MS / 1000);
}

async function main() {
  bytesToFirstPicture();
  const folder = scratch('bench');
  writeFolder(folder);
  const server = await serve(folder);
  const chrome = await browser({width: 1920, height: 1080});
  try {
    const times = [];
    for (let run = 0; run < RUNS; ++run) {
      const page = await chrome.context.newPage();
      await page.goto(server.url + '?item=1&hold=30');
      await page.waitForFunction(() => performance.getEntriesByName('first picture').length > 0);
      times.push(await page.evaluate(() => performance.getEntriesByName('first picture')[0].startTime));
      await page.close();
    }
    console.log(`page: navigation to the first picture: median ${median(times).toFixed(0)} ms of ` +
                `${RUNS} (${times.map((t) => t.toFixed(0)).join(', ')}), loopback, 1920x1080`);
    const holding = await processorShare(chrome, server.url + '?item=1&hold=600', 4000);
    console.log(`page: the browser's processor time while a page stands: ${holding.toFixed(2)} % of a core`);
    // No hold: one effect after another, the whole sample.
    const effects = await processorShare(chrome, server.url + '?hold=0', 1000);
    console.log(`page: the browser's processor time while effects run: ${effects.toFixed(1)} % of a core`);
  } finally {
    await chrome.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  }
}

await main();
