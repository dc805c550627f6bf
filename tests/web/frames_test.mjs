// Frame k of effect E in the browser is the terminal show's frame k, cell by cell (glyph,
// foreground, background) and in the colours of its palette, for every effect coming in and
// going, at moments spread over each.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {after, before, test} from 'node:test';

import {ITEMS, browser, scratch, serve, state, writeFolder} from './harness.mjs';

const EFFECTS = Array.from({length: 13}, (_, k) => k + 1);
let chrome, server, folder;

before(async () => {
  folder = scratch('frames');
  // One full page: the frame's every part and every line of text in play.
  writeFolder(folder, [{...ITEMS[0], number: '001'}]);
  server = await serve(folder);
  chrome = await browser();
});
after(async () => {
  await chrome.close();
  await server.stop();
  fs.rmSync(folder, {recursive: true});
});

// Every picture the page drew while effect plays once on item 1.
async function playedFrames(effect) {
  const page = await chrome.context.newPage();
  await page.addInitScript(() => { window.bulleteerRecord = []; });
  await page.goto(`${server.url}?item=1&effect=${effect}&once&hold=.2`);
  await page.waitForFunction(() => window.bulleteer?.schedule().stopped, null, {timeout: 60000});
  const drawn = await page.evaluate(() => window.bulleteerRecord.filter((p) => p.effect !== 0));
  await page.close();
  return drawn;
}

function pick(pictures) {
  return [0.25, 0.5, 0.75].map((at) => pictures[Math.floor(at * (pictures.length - 1))]);
}

test('the browser draws the terminal show\'s frames', async (t) => {
  // Side by side: each page keeps its own time, so a frame skipped under load is only not held.
  const played = await Promise.all(EFFECTS.map(playedFrames));
  for (const [k, effect] of EFFECTS.entries()) {
    await t.test(`effect ${effect}`, () => {
      const pictures = played[k];
      const ins = pictures.filter((p) => p.comingIn), outs = pictures.filter((p) => !p.comingIn);
      assert.ok(ins.length > 0 && outs.length > 0, `${ins.length} in, ${outs.length} out`);
      const moments = effect === 1 ? [ins.at(-1), outs.at(-1)] : [...pick(ins), ...pick(outs)];
      const asked = moments.map((p) => `${p.comingIn ? 'in' : 'out'}:${p.frame}`);
      const terminal = execFileSync(process.env.BULLETEER_SHOW_FRAMES,
                                    [folder, '1', String(effect), ...asked], {encoding: 'utf8'})
          .trim().split('\n').map((line) => JSON.parse(line));
      for (const [m, picture] of moments.entries()) {
        assert.equal(terminal[m].moment, asked[m]);
        assert.deepEqual(picture.video, terminal[m].video, `effect ${effect} ${asked[m]}: cells`);
        assert.deepEqual(picture.colours, terminal[m].colours, `effect ${effect} ${asked[m]}: colours`);
      }
    });
  }
});
