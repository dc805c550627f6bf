// The page played from Debian's nginx on a loopback port, with the README's configuration where
// the README gives one (its paths and port put in), as a screen past one machine plays it.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {test} from 'node:test';

import {ITEMS, SITE, browser, scratch, shown, watchPages, writeFolder} from './harness.mjs';

const README = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'README.md');

// The page's files and the folder's, as a static server needs nothing else.
const OWN_BLOCK = `server {
    listen 127.0.0.1:8080;
    root /usr/local/share/bulleteer/web;
    add_header Content-Security-Policy "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'" always;
    location / { }
    location = /q!-news.ini { root /srv/news; }
    location /data/ { root /srv/news; }
}`;

function serverBlock() {
  const text = fs.existsSync(README) ? fs.readFileSync(README, 'utf8') : '';
  const block = /<!-- nginx configuration[^\n]*\n```nginx\n([\s\S]*?)```/.exec(text);
  return block ? block[1] : OWN_BLOCK;
}

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function nginx() {
  for (const candidate of ['/usr/sbin/nginx', '/usr/bin/nginx']) {
    if (fs.existsSync(candidate)) return candidate;
  }
  return 'nginx';
}

test('the page plays from nginx as from any static server', async () => {
  const temp = scratch('nginx');
  const folder = path.join(temp, 'news');
  writeFolder(folder);
  const port = await freePort();
  const block = serverBlock()
      .replaceAll('/usr/local/share/bulleteer/web', SITE)
      .replaceAll('/srv/news', folder)
      .replace(/listen [^;]*;/, `listen 127.0.0.1:${port};`);
  // Everything nginx writes stays in the temporary folder; as root, its workers run as root so
  // that they read the test's folders.
  const user = process.getuid?.() === 0 ? 'user root;' : '';
  fs.writeFileSync(path.join(temp, 'nginx.conf'), `${user}
daemon off; worker_processes 1; pid ${temp}/nginx.pid; error_log ${temp}/error.log;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path ${temp}/body; proxy_temp_path ${temp}/proxy;
  fastcgi_temp_path ${temp}/fastcgi; uwsgi_temp_path ${temp}/uwsgi; scgi_temp_path ${temp}/scgi;
  ${block}
}
`);
  const check = spawnSync(nginx(), ['-t', '-p', temp, '-c', path.join(temp, 'nginx.conf')],
                          {encoding: 'utf8'});
  assert.equal(check.status, 0, check.stderr);
  const server = spawn(nginx(), ['-p', temp, '-c', path.join(temp, 'nginx.conf')], {stdio: 'ignore'});
  const chrome = await browser();
  try {
    const page = await chrome.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (/Content Security Policy/.test(message.text())) errors.push(message.text());
    });
    // The browser's own ask for /favicon.ico is not the page's.
    page.on('response', (response) => {
      if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
        errors.push(`${response.status()} ${response.url()}`);
      }
    });
    for (let tries = 0; ; ++tries) {
      try {
        await page.goto(`http://127.0.0.1:${port}/?once&hold=.3`);
        break;
      } catch (notYet) {
        if (tries > 50) throw notYet;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    const pages = await watchPages(page, (seen, now) => now?.stopped);
    assert.deepEqual(pages.map((p) => p.title), ITEMS.map((i) => shown(i.title)));
    assert.deepEqual(pages[0].lines, ITEMS[0].lines.map((l) => shown(l)));
    assert.deepEqual(errors, []);
  } finally {
    await chrome.close();
    server.kill('SIGTERM');
    await new Promise((resolve) => server.once('exit', resolve));
    fs.rmSync(temp, {recursive: true, force: true});
  }
});
