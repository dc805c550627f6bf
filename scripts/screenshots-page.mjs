// Pictures of the show's page in headless chromium at 1920x1080, for the README: a page at rest
// and CLOSiNG DOOR half-way in, on the page's own clock held still by the browser driver.
// Usage: node scripts/screenshots-page.mjs DOCS  (BULLETEER_SITE and NODE_PATH as for the tests)
import fs from 'node:fs';
import path from 'node:path';

import {browser, serve, scratch, writeFolder} from '../tests/web/harness.mjs';

const docs = process.argv[2] ?? 'docs';
const ITEM = {number: '001', title: 'WALL SCREEN NEWS', date: '010127', effect: 12, lines: [
  'The show now plays in any browser, full screen, at the VGA\'s 4:3.',
  '',
  'A TV with a small board, a smart TV\'s browser or a tab on a wall',
  'monitor opens the page; it fetches the same files the tool writes',
  'and builds every frame itself from the show\'s own code.',
  '',
  '\xfe Space or Right: the next item     \xfe Left: the one before',
  '\xfe P: pause the page                 \xfe a click or tap: the next item',
  '',
  'Served by any static web server, it keeps playing the last round it',
  'read while its server is away.',
]};

const folder = scratch('screenshots');
writeFolder(folder, [ITEM]);
const server = await serve(folder);
const chrome = await browser({width: 1920, height: 1080});
try {
  const rest = await chrome.context.newPage();
  await rest.goto(server.url + '?item=1&hold=600');
  await rest.waitForFunction(() => window.bulleteer?.schedule().wakeInMs > 1000);
  await rest.screenshot({path: path.join(docs, 'page-rest.png')});
  await rest.close();

  // The effect's frames come from the clock: held still half-way through the coming.
  const effect = await chrome.context.newPage();
  await effect.clock.install();
  await effect.goto(server.url + '?item=1&effect=12&hold=600');
  await effect.waitForFunction(() => window.bulleteer?.schedule().animationFrame);
  const now = await effect.evaluate(() => Date.now());
  await effect.clock.pauseAt(now + 1300);
  await effect.clock.runFor(50);
  await effect.screenshot({path: path.join(docs, 'page-effect.png')});
  await effect.close();
} finally {
  await chrome.close();
  await server.stop();
  fs.rmSync(folder, {recursive: true});
}
