// A program's page in headless Chromium: opened from the disk (its one-file tav.html),
// held at refresh N, its canvas's picture written as a binary PPM, so that the install
// test can hold it against the native program's refresh; the page's title on stdout.
//
//   node page_picture.cjs PAGE.html N OUT.ppm     (TAV_CHROMIUM names the browser)
'use strict';

const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const [file, refresh, out] = process.argv.slice(2);

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.TAV_CHROMIUM,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,  // root cannot have the sandbox
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    await page.goto(`${pathToFileURL(file)}?fast&hold=${refresh}`);
    await page.waitForFunction(
        i => document.documentElement.dataset.state === 'held' &&
             document.documentElement.dataset.held === i,
        refresh, { timeout: 60_000 });
    const shot = await page.evaluate(async () => {
      const { index, width, height, pixels } = await tav.capture('screen');
      let rgb = '';
      for (let i = 0; i < pixels.length; i += 4)
        rgb += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
      return { index, width, height, rgb: btoa(rgb) };
    });
    if (errors.length) throw new Error(errors.join('\n'));
    if (String(shot.index) !== refresh) throw new Error(`held at ${shot.index}, not ${refresh}`);
    fs.writeFileSync(out, Buffer.concat([Buffer.from(`P6\n${shot.width} ${shot.height}\n255\n`),
                                         Buffer.from(shot.rgb, 'base64')]));
    console.log(await page.title());
  } finally {
    await browser.close();
  }
})().catch(e => {
  console.error(`page_picture: ${e.message}`);
  process.exit(1);
});
