// How the page's tests and its benchmark start Debian's Chromium (headless, driven
// through playwright-core, in a user data directory of its own that close() removes
// again) and serve it the page.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

// `options` add to the browser context's (a viewport, touch).
async function launch(options) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tav-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.TAV_CHROMIUM,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,  // root cannot have the sandbox
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run'],
    ...options,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves on a port of its own at 127.0.0.1, never to be cached (each test gets what it
// asked for): `lookup(file, url)` gives the bytes of a file (its path, a folder's being
// its index.html), or nothing for a 404. The file's extension says the type.
async function serve(lookup) {
  const server = http.createServer((req, res) => {
    const pathname = new URL(req.url, 'http://127.0.0.1').pathname;
    const file = pathname.endsWith('/') ? `${pathname}index.html` : pathname;
    const body = lookup(file, req.url);
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    res.end(body);
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

module.exports = { launch, serve };
