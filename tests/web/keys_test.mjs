// The page's keys and clicks: the next item, the one before, P holding the page.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {ITEMS, TITLE_COLUMN, TITLE_ROW, cellColours, readPage, rows, shown, state, watchPages, staged, pageBrowser} from './harness.mjs';

const {open} = pageBrowser();

describe('the page', () => {
  test('moves by the keys and a click, and P holds the page', async () => {
    const {server, finish} = await staged('keys');
    const page = await open(server.url + '?hold=60');
    const next = async (press) => {
      const before = (await watchPages(page, (seen) => seen.length > 0)).at(-1);
      await press();
      const pages = await watchPages(page, (seen) => seen.length > 0 && seen.at(-1).title !== before.title);
      return pages.at(-1).title;
    };
    assert.equal((await watchPages(page, (seen) => seen.length > 0))[0].title, shown(ITEMS[0].title));
    assert.equal(await next(() => page.keyboard.press('ArrowRight')), 'SECOND ITEM');
    assert.equal(await next(() => page.keyboard.press('ArrowLeft')), shown(ITEMS[0].title));
    assert.equal(await next(() => page.keyboard.press('ArrowLeft')), 'FIRST ITEM');  // the round loops
    assert.equal(await next(() => page.keyboard.press(' ')), shown(ITEMS[0].title));
    assert.equal(await next(() => page.mouse.click(300, 300)), 'SECOND ITEM');
    await page.close();

    // Paused, a page of a 1 s hold stands for as long as the pause; P again lets it go.
    const paused = await open(server.url + '?hold=1');
    await watchPages(paused, (seen) => seen.length === 1);
    await paused.keyboard.press('p');
    await paused.waitForTimeout(2500);
    const screen = await rows(paused);
    assert.equal(readPage(screen).title, shown(ITEMS[0].title));
    // Drawn in the VGA's colours: the title yellow on black, the mark bright white on red.
    assert.deepEqual(await cellColours(paused, TITLE_COLUMN, TITLE_ROW), ['#000000', '#ffff55']);
    const markRow = screen.findIndex((row) => row.includes('PAUSED')) + 1;
    assert.ok(markRow > 0, 'a PAUSED mark');
    const markColumn = screen[markRow - 1].indexOf('PAUSED') + 1;
    assert.deepEqual(await cellColours(paused, markColumn, markRow), ['#aa0000', '#ffffff']);
    // Only a key wakes a paused page: no timer, no animation frame.
    const held = await state(paused);
    assert.deepEqual([held.timer, held.animationFrame], [false, false]);
    await paused.keyboard.press('P');
    const pages = await watchPages(paused, (seen) => seen.length === 2);
    assert.deepEqual(pages.map((p) => p.title), [shown(ITEMS[0].title), 'SECOND ITEM']);
    await paused.close();
    await finish();
  });
});
