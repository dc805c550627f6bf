// The page beside the tool and its server: a newly saved item next, a server that goes away
// and comes back, a news file gone, no news at all.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {ITEMS, rows, shown, watchPages, writeFolder, expected, titles, staged, pageBrowser} from './harness.mjs';

const {open} = pageBrowser();

describe('the page', () => {
  test('plays an item saved during the show next', async () => {
    const {folder, server, finish} = await staged('saved');
    const page = await open(server.url + '?hold=2');
    await watchPages(page, (seen) => seen.length === 1);
    const saved = {number: '004', title: 'JUST SAVED', date: '261226', effect: 3,
                   lines: Array.from({length: 15}, (_, k) => `SAVED LINE ${k + 1}`)};
    writeFolder(folder, [saved, ...ITEMS]);
    const pages = await watchPages(page, (seen) => seen.length === 3);
    assert.deepEqual(titles(pages), [shown(ITEMS[0].title), 'JUST SAVED', 'SECOND ITEM']);
    assert.deepEqual(pages[1], expected(saved));
    await page.close();
    await finish();
  });

  test('keeps playing while the server is away, and catches up when it is back', async () => {
    const {folder, server, finish} = await staged('away');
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
    await finish();
  });

  test('skips a news file that has gone, and shows the calm page without news', async () => {
    const {folder, server, finish} = await staged('gone');
    fs.rmSync(path.join(folder, 'data', '002.dat'));
    const page = await open(server.url + '?once&hold=.3');
    const pages = await watchPages(page, (seen, now) => now?.stopped);
    assert.deepEqual(titles(pages), [shown(ITEMS[0].title), 'FIRST ITEM']);
    await page.close();
    fs.rmSync(path.join(folder, 'data'), {recursive: true});
    const calm = await open(server.url + '?hold=30');
    await calm.waitForTimeout(1000);
    const screen = (await rows(calm)).join('\n');
    assert.match(screen, /THERE iS NO NEWS YET/);
    await calm.close();
    await finish();
  });
});
