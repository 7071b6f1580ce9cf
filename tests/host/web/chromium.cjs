// How the page's tests start Debian's Chromium: headless, driven through playwright-core,
// in a user data directory of its own that close() removes again.
'use strict';

const fs = require('node:fs');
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

module.exports = { launch };
