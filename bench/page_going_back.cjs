// Going back in the web page's inside view, measured in headless Chromium: the page opens
// paused at each refresh of the table (a link to the moment, run there unseen), then Left
// and PgUp go back; the page's worker says how long each going back took and what its
// checkpoints held then. Several rounds; the median and the range are printed.
//
//   NODE_PATH=<dir with playwright-core> node bench/page_going_back.cjs PAGE_DIR [ROUNDS]
// PAGE_DIR: index.html, tav.js and tav.wasm (build/web/page, or a native tree's web/page).
// The browser is $TAV_CHROMIUM, else chromium on PATH.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('../tests/host/web/chromium.cjs');

const [pageDir, roundsText = '5'] = process.argv.slice(2);
if (!pageDir) {
  console.error('usage: page_going_back.cjs PAGE_DIR [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText);
const refreshes = [500, 3000, 14000, 36000];
const browserPath = process.env.TAV_CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const names = ['index.html', 'tav.js', 'tav.wasm'];
  const files = new Map(names.map(n => [`/${n}`, fs.readFileSync(path.join(pageDir, n))]));
  const server = await serve(file => files.get(file));
  const base = server.base;
  const browser = await chromium.launch({ executablePath: browserPath, headless: true,
                                          chromiumSandbox: process.getuid() !== 0 });
  console.log('refresh   Left ms (range)        PgUp ms (range)        checkpoints');
  for (const at of refreshes) {
    const left = [], pageUp = [];
    let bytes = 0;
    for (let round = 0; round < rounds; ++round) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
      const whenView = index => page.waitForFunction(
          i => Number(document.getElementById('view').dataset.refresh) === i, index, { timeout: 300_000 });
      await page.goto(`${base}/#inspect&r=${at}`);
      await whenView(at);
      const wentBack = () => page.workers()[0].evaluate(() => globalThis.tavWentBack);
      await page.keyboard.press('ArrowLeft');
      await whenView(at - 1);
      left.push((await wentBack()).ms);
      await page.keyboard.press('PageUp');
      await whenView(at - 61);
      const w = await wentBack();
      pageUp.push(w.ms);
      bytes = w.checkpointBytes;
      await page.close();
    }
    const range = v => `${median(v).toFixed(2).padStart(6)} (${Math.min(...v).toFixed(2)}-${Math.max(...v).toFixed(2)})`;
    console.log(`${String(at).padStart(7)}   ${range(left).padEnd(22)} ${range(pageUp).padEnd(22)} ${(bytes / 2 ** 20).toFixed(1)} MiB`);
  }
  await browser.close();
  server.close();
}

main().catch(e => {
  console.error(`page_going_back: ${e.message}`);
  process.exit(1);
});
