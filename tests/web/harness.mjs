// What the page's tests share: an operator's folder as the tool writes it, a static server for
// it and the page's files on a loopback port (stopped and started again at will), and Debian's
// chromium, headless, with a fresh profile.
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';

const require = createRequire(import.meta.url);
const {chromium} = require('playwright-core');

export const SITE = process.env.BULLETEER_SITE;
export const SITE_FILES = ['index.html', 'page.js', 'page.css', 'show.js', 'show.wasm'];

// No substitution pairs, so what is written is what shows.
const CONFIG = Buffer.from('15\r\n\r\n\r\n\r\n\r\n\r\n\r\n');

// Items as the tool writes them, newest first; their titles are long enough to stand as text
// on the title's row (short ones stand in block letters).
export const ITEMS = [
  {number: '003', title: 'THIRD ITEM \xb0\xdb', date: '251226', effect: 4,
   lines: Array.from({length: 15}, (_, k) => `THIRD ITEM, LINE ${k + 1} \xdb\xdf\xdc \x82\xe1`)},
  {number: '002', title: 'SECOND ITEM', date: '241226', effect: 2,
   lines: Array.from({length: 15}, (_, k) => `SECOND ITEM, LINE ${k + 1}` + ' '.repeat(40) + 'END')},
  {number: '001', title: 'FIRST ITEM', date: '231226', effect: 1,
   lines: Array.from({length: 15}, (_, k) => `FIRST ITEM, LINE ${k + 1}`)},
];

// The few CP437 bytes above 127 the items hold, as the screen shows them.
const GLYPHS = {0x82: 'é', 0xb0: '░', 0xdb: '█', 0xdc: '▄', 0xdf: '▀', 0xe1: 'ß'};
export function shown(text) {
  return Array.from(text, (c) => GLYPHS[c.charCodeAt(0)] ?? c).join('');
}

export function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `bulleteer-${name}-`));
}

const bytes = (text) => Buffer.from(text, 'latin1');

// The index and news files of items (newest first) in a ring of 15 slots.
export function writeFolder(folder, items = ITEMS) {
  fs.mkdirSync(path.join(folder, 'data'), {recursive: true});
  fs.writeFileSync(path.join(folder, 'q!-news.ini'), CONFIG);
  let index = `${items.length + 1}\r\n`;
  for (const item of items) {
    index += `${item.number}\r\n${item.title}\r\n${item.date}\r\n${item.effect}\r\n`;
    const lines = [...item.lines, ...Array(15 - item.lines.length).fill('')];
    fs.writeFileSync(path.join(folder, 'data', `${item.number}.dat`),
                     bytes(lines.map((line) => line + '\r\n').join('')));
  }
  for (let k = items.length; k < 15; ++k) index += '\xd3  \r\n\xd3' + ' '.repeat(24) + '\r\n000000\r\n0\r\n';
  // As the tool saves: the whole file at once.
  const staged = path.join(folder, 'data', 'index.tmp');
  fs.writeFileSync(staged, bytes(index));
  fs.renameSync(staged, path.join(folder, 'data', 'q!-news.idx'));
}

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm'};

// The page's files and the folder's on one loopback port, as any static server gives them.
export async function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    const file = SITE_FILES.includes(name) ? path.join(SITE, name) : path.join(folder, name);
    if (name.includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'",
    });
    response.end(fs.readFileSync(file));
  });
  const listen = (port) => new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  await listen(0);
  const port = server.address().port;
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); }),
    start: () => listen(port),
  };
}

function chromiumPath() {
  if (process.env.BULLETEER_CHROMIUM) return process.env.BULLETEER_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(':')) {
    const candidate = path.join(folder, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (set BULLETEER_CHROMIUM)');
}

// A headless chromium with a fresh profile that reaches nothing but loopback.
export async function browser(viewport = {width: 1024, height: 768}) {
  const profile = scratch('profile');
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-quic'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), args, headless: true, viewport,
  });
  return {
    context,
    profile,
    close: async () => {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

export async function rows(page) {
  return page.evaluate(() => Array.from({length: 25}, (_, r) => window.bulleteer.rowText(r + 1)));
}

// The title and the fifteen lines of the page on the screen.
export const TITLE_ROW = 4, TITLE_COLUMN = 42, FIRST_LINE_ROW = 6, TEXT_COLUMN = 3;
export function readPage(screen) {
  return {
    title: screen[TITLE_ROW - 1].slice(TITLE_COLUMN - 1, TITLE_COLUMN - 1 + 25).trimEnd(),
    lines: screen.slice(FIRST_LINE_ROW - 1, FIRST_LINE_ROW - 1 + 15)
        .map((row) => row.slice(TEXT_COLUMN - 1, TEXT_COLUMN - 1 + 75).trimEnd()),
  };
}

// Whether the page stands (a timer, no animation frame) and what it shows then.
export async function state(page) {
  return page.evaluate(() => window.bulleteer && window.bulleteer.schedule());
}

// The titles of the pages as they come to rest, until done(titles) or the time is up.
export async function watchPages(page, done, timeoutMs = 60000) {
  const seen = [];
  const deadline = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < deadline) {
    const now = await state(page);
    // A page at rest waits for a timer of its hold, not for the next picture of an effect.
    const atRest = now && !now.animationFrame && (now.stopped || (now.timer && now.wakeInMs > 50));
    if (atRest) {
      const rest = readPage(await rows(page));
      const key = rest.title + '\n' + rest.lines.join('\n');
      if (key !== last && rest.title !== '') seen.push(rest);
      last = key;
    } else {
      last = null;
    }
    if (done(seen, now)) return seen;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error('pages seen before the time was up: ' + seen.map((p) => p.title).join(', '));
}

// An item as the page shows it at rest.
export const expected = (item) => ({title: shown(item.title), lines: item.lines.map((l) => shown(l).trimEnd())});
export const titles = (pages) => pages.map((p) => p.title);

// A folder of items served on a loopback port; finish() stops the server and removes the folder.
export async function staged(name, items = ITEMS) {
  const folder = scratch(name);
  writeFolder(folder, items);
  const server = await serve(folder);
  return {
    folder, server,
    finish: async () => {
      await server.stop();
      fs.rmSync(folder, {recursive: true});
    },
  };
}

// One browser for a file's tests, whose pages count the animation frames they ask for.
export function pageBrowser() {
  let chrome;
  before(async () => { chrome = await browser(); });
  after(async () => { await chrome.close(); });
  return {
    context: () => chrome.context,
    open: async (url) => {
      const page = await chrome.context.newPage();
      await page.addInitScript(() => {
        window.animationFrames = 0;
        const request = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (callback) => { ++window.animationFrames; return request(callback); };
      });
      await page.goto(url);
      return page;
    },
  };
}

// The colours the canvas shows in a cell's 9 by 16 pixels, as #rrggbb, sorted.
export async function cellColours(page, column, row) {
  return page.evaluate(([c, r]) => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData((c - 1) * 9, (r - 1) * 16, 9, 16).data;
    const colours = new Set();
    for (let at = 0; at < pixels.length; at += 4) {
      colours.add('#' + [0, 1, 2].map((k) => pixels[at + k].toString(16).padStart(2, '0')).join(''));
    }
    return [...colours].sort();
  }, [column, row]);
}
