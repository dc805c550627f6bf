// The page as a screen's audience sees it: the items in order with their text exact, the keys
// and the URL's options, a newly saved item next, and a server that goes away and comes back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {ITEMS, browser, readPage, rows, scratch, serve, shown, state, watchPages,
        writeFolder} from './harness.mjs';

const expected = (item) => ({title: shown(item.title), lines: item.lines.map((l) => shown(l).trimEnd())});
const titles = (pages) => pages.map((p) => p.title);

let chrome;
before(async () => { chrome = await browser(); });
after(async () => { await chrome.close(); });

async function open(url) {
  const page = await chrome.context.newPage();
  // Counts the animation frames the page asks for.
  await page.addInitScript(() => {
    window.animationFrames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => { ++window.animationFrames; return request(callback); };
  });
  await page.goto(url);
  return page;
}

function withFolder(name, items = ITEMS) {
  const folder = scratch(name);
  writeFolder(folder, items);
  return folder;
}

describe('the page', () => {
  test('plays three items once, newest first, each with its fifteen lines exact', async () => {
    const folder = withFolder('once');
    const server = await serve(folder);
    const page = await open(server.url + '?once&hold=.5');
    const pages = await watchPages(page, (seen, now) => now?.stopped);
    assert.deepEqual(pages, ITEMS.map(expected));
    // The end of the round leaves a black screen.
    assert.ok((await rows(page)).every((row) => row.trim() === ''));
    await page.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });

  test('asks for no animation frame while a page stands', async () => {
    const folder = withFolder('still');
    const server = await serve(folder);
    const page = await open(server.url + '?item=1&hold=30');
    await watchPages(page, (seen) => seen.length === 1);
    const before = await page.evaluate(() => window.animationFrames);
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => window.animationFrames), before);
    const standing = await state(page);
    assert.deepEqual([standing.timer, standing.animationFrame], [true, false]);
    await page.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });

  test('takes the options of the URL', async (t) => {
    const folder = withFolder('options');
    const server = await serve(folder);
    const all = ITEMS.map((i) => shown(i.title));
    const cases = [
      {query: '?item=2&once&hold=.3', titles: ['SECOND']},
      // A preview names the effect every item plays with.
      {query: '?effect=12&once&hold=.3', titles: all, effect: 'CLOSiNG DOOR'},
      {query: '?item=7&once&hold=.3', titles: []},
      // Out of range or not numbers: taken as not given.
      {query: '?item=x&effect=99&once&hold=.3', titles: all},
    ];
    for (const c of cases) {
      await t.test(c.query, async () => {
        const page = await open(server.url + c.query);
        const names = new Set();
        const pages = await watchPages(page, (seen, now) => {
          if (c.effect) rows(page).then((screen) => names.add(screen.join('\n').includes(c.effect)));
          return now?.stopped;
        });
        assert.deepEqual(titles(pages), c.titles);
        if (c.effect) assert.ok(names.has(true), `${c.effect} shown`);
        await page.close();
      });
    }
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });

  test('moves by the keys and a click, and P holds the page', async () => {
    const folder = withFolder('keys');
    const server = await serve(folder);
    const page = await open(server.url + '?hold=60');
    const next = async (press) => {
      const before = (await watchPages(page, (seen) => seen.length > 0)).at(-1);
      await press();
      const pages = await watchPages(page, (seen) => seen.length > 0 && seen.at(-1).title !== before.title);
      return pages.at(-1).title;
    };
    assert.equal((await watchPages(page, (seen) => seen.length > 0))[0].title, shown(ITEMS[0].title));
    assert.equal(await next(() => page.keyboard.press('ArrowRight')), 'SECOND');
    assert.equal(await next(() => page.keyboard.press('ArrowLeft')), shown(ITEMS[0].title));
    assert.equal(await next(() => page.keyboard.press('ArrowLeft')), 'FIRST');  // the round loops
    assert.equal(await next(() => page.keyboard.press(' ')), shown(ITEMS[0].title));
    assert.equal(await next(() => page.mouse.click(300, 300)), 'SECOND');
    await page.close();

    // Paused, a page of a 1 s hold stands for as long as the pause; P again lets it go.
    const paused = await open(server.url + '?hold=1');
    await watchPages(paused, (seen) => seen.length === 1);
    await paused.keyboard.press('p');
    await paused.waitForTimeout(2500);
    assert.equal(readPage(await rows(paused)).title, shown(ITEMS[0].title));
    // Only a key wakes a paused page: no timer, no animation frame.
    const held = await state(paused);
    assert.deepEqual([held.timer, held.animationFrame], [false, false]);
    await paused.keyboard.press('P');
    const pages = await watchPages(paused, (seen) => seen.length === 2);
    assert.equal(pages[1].title, shown(ITEMS[0].title) === pages[0].title ? 'SECOND' : pages[1].title);
    await paused.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });

  test('plays an item saved during the show next', async () => {
    const folder = withFolder('saved');
    const server = await serve(folder);
    const page = await open(server.url + '?hold=2');
    await watchPages(page, (seen) => seen.length === 1);
    const saved = {number: '004', title: 'JUST SAVED', date: '261226', effect: 3,
                   lines: Array.from({length: 15}, (_, k) => `SAVED LINE ${k + 1}`)};
    writeFolder(folder, [saved, ...ITEMS]);
    const pages = await watchPages(page, (seen) => seen.length === 3);
    assert.deepEqual(titles(pages), [shown(ITEMS[0].title), 'JUST SAVED', 'SECOND']);
    assert.deepEqual(pages[1], expected(saved));
    await page.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });

  test('keeps playing while the server is away, and catches up when it is back', async () => {
    const folder = withFolder('away');
    const server = await serve(folder);
    const page = await open(server.url + '?hold=.4');
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await watchPages(page, (seen) => seen.length === 3);
    await server.stop();
    // The page that stood when the server went comes first, then the round goes on.
    const away = titles(await watchPages(page, (seen) => seen.length === 5));
    const order = ITEMS.map((i) => shown(i.title));
    const from = order.indexOf(away[0]);
    assert.deepEqual(away, [0, 1, 2, 3, 4].map((k) => order[(from + k) % 3]));
    writeFolder(folder, [{...ITEMS[2], number: '004', title: 'BACK AGAIN'}, ...ITEMS]);
    await server.start();
    const back = await watchPages(page, (seen) => seen.some((p) => p.title === 'BACK AGAIN'));
    assert.ok(back.length <= 5, titles(back).join(', '));
    assert.deepEqual(errors, []);
    await page.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });

  test('skips a news file that has gone, and shows the calm page without news', async () => {
    const folder = withFolder('gone');
    fs.rmSync(path.join(folder, 'data', '002.dat'));
    const server = await serve(folder);
    const page = await open(server.url + '?once&hold=.3');
    const pages = await watchPages(page, (seen, now) => now?.stopped);
    assert.deepEqual(titles(pages), [shown(ITEMS[0].title), 'FIRST']);
    await page.close();
    fs.rmSync(path.join(folder, 'data'), {recursive: true});
    const calm = await open(server.url + '?hold=30');
    await calm.waitForTimeout(1000);
    const screen = (await rows(calm)).join('\n');
    assert.match(screen, /THERE iS NO NEWS YET/);
    await calm.close();
    await server.stop();
    fs.rmSync(folder, {recursive: true});
  });
});
