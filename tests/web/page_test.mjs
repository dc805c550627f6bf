// The page as a screen's audience sees it: the items in order with their text exact, no
// animation frame while a page stands, and the URL's options.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {ITEMS, rows, shown, state, watchPages, expected, titles, staged, pageBrowser} from './harness.mjs';

const {open} = pageBrowser();

describe('the page', () => {
  test('plays three items once, newest first, each with its fifteen lines exact', async () => {
    const {server, finish} = await staged('once');
    const page = await open(server.url + '?once&hold=.5');
    const pages = await watchPages(page, (seen, now) => now?.stopped);
    assert.deepEqual(pages, ITEMS.map(expected));
    // The end of the round leaves a black screen.
    assert.ok((await rows(page)).every((row) => row.trim() === ''));
    await page.close();
    await finish();
  });

  test('asks for no animation frame while a page stands', async () => {
    const {server, finish} = await staged('still');
    const page = await open(server.url + '?item=1&hold=30');
    await watchPages(page, (seen) => seen.length === 1);
    const before = await page.evaluate(() => window.animationFrames);
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => window.animationFrames), before);
    const standing = await state(page);
    assert.deepEqual([standing.timer, standing.animationFrame], [true, false]);
    await page.close();
    await finish();
  });

  test('takes the options of the URL', async (t) => {
    const {server, finish} = await staged('options');
    const all = ITEMS.map((i) => shown(i.title));
    const cases = [
      {query: '?item=2&once&hold=.3', titles: ['SECOND ITEM']},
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
        // Read only once the module is there, and each read awaited before the page closes.
        const reads = [];
        const pages = await watchPages(page, (seen, now) => {
          if (c.effect && now) {
            reads.push(rows(page).then((screen) => names.add(screen.join('\n').includes(c.effect))));
          }
          return now?.stopped;
        });
        await Promise.all(reads);
        assert.deepEqual(titles(pages), c.titles);
        if (c.effect) assert.ok(names.has(true), `${c.effect} shown`);
        await page.close();
      });
    }
    await finish();
  });
});
