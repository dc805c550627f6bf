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
  const drawn = await page.evaluate(() => window.bulleteerRecord);
  await page.close();
  return drawn;
}

// FNV-1a over the cells and then the colours, as show_frames hashes the terminal's frames.
function hash(picture) {
  let h = 2166136261;
  for (const byte of [...picture.video, ...picture.colours]) h = Math.imul(h ^ byte, 16777619) >>> 0;
  return h;
}

function terminal(effect, ...args) {
  return execFileSync(process.env.BULLETEER_SHOW_FRAMES, [folder, '1', String(effect), ...args],
                      {encoding: 'utf8', maxBuffer: 1 << 26})
      .trim().split('\n').map((line) => JSON.parse(line));
}

// Each picture drawn as the terminal's frame it is, in order: coming in, then going.
function frameOf(pictures, hashes) {
  const moments = [];
  let phase = 'in', at = 0;
  for (const picture of pictures) {
    const h = hash(picture);
    let k = hashes[phase].indexOf(h, at);
    if (k < 0 && phase === 'in') {
      phase = 'out';
      k = hashes.out.indexOf(h);
    }
    assert.ok(k >= 0, `a picture drawn at ${picture.now.toFixed(1)} ms is no frame of the ${phase}`);
    moments.push({picture, phase, frame: k});
    at = k;
  }
  return moments;
}

const spread = (list) => [0.25, 0.5, 0.75].map((at) => list[Math.floor(at * (list.length - 1))]);

test('the browser draws the terminal show\'s frames', async (t) => {
  // Side by side: each page keeps its own time, so a frame skipped under load is only not held.
  const played = await Promise.all(EFFECTS.map(playedFrames));
  for (const [k, effect] of EFFECTS.entries()) {
    await t.test(`effect ${effect}`, () => {
      const moments = frameOf(played[k], terminal(effect, 'hashes')[0]);
      const ins = moments.filter((m) => m.phase === 'in' && m.frame > 0);
      const outs = moments.filter((m) => m.phase === 'out' && m.frame > 0);
      assert.ok(ins.length > 0 && outs.length > 0, `${ins.length} in, ${outs.length} out`);
      const held = effect === 1 ? [ins.at(-1), outs.at(-1)] : [...spread(ins), ...spread(outs)];
      const asked = held.map((m) => `${m.phase}:${m.frame}`);
      const frames = terminal(effect, ...asked);
      for (const [m, moment] of held.entries()) {
        assert.equal(frames[m].moment, asked[m]);
        assert.deepEqual(moment.picture.video, frames[m].video, `effect ${effect} ${asked[m]}: cells`);
        assert.deepEqual(moment.picture.colours, frames[m].colours,
                         `effect ${effect} ${asked[m]}: colours`);
      }
    });
  }
});
