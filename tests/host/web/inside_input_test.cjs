// The page's inside view driven as a visitor drives it, through the browser's own input
// (mouse and key events dispatched by the DevTools protocol, as page_test.cjs's keys
// are): a notch of the wheel zooms about the pixel pointed at, a drag pans, quick or
// not, the strip goes where it is clicked or dragged to, and a held key steps once for
// each repeat. Run by run_page_test.sh, with the environment it sets for page_test.cjs.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve } = require('./chromium.cjs');

const pageDir = process.env.TAV_PAGE_DIR;
const workDir = process.env.TAV_WORK_DIR;

// The view's canvas and its virtual-screen panel in it (view_layout::kScreen); the
// strip's timeline (kStrip, after its label column) with its rows of marks.
const VIEW = { width: 1280, height: 720 };
const PANEL = { x: 8, y: 20, width: 512, height: 512 };
const TRACK = { x: 8 + 72, width: 1264 - 72, y: 648 + 20 };

let server;
let base;
let context;
let browser;
const errors = [];

before(async () => {
  const files = new Map(['index.html', 'tav.js', 'tav.wasm'].map(n => [n, fs.readFileSync(path.join(pageDir, n))]));
  server = await serve(file => files.get(file.slice(1)));
  base = server.base;
  browser = await launch({ viewport: { width: 1280, height: 720 } });
  context = browser.context;
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function openPaused(at) {
  const page = await context.newPage();
  page.on('console', m => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', e => errors.push(`page error: ${e.message}`));
  await page.goto(`${base}/#inspect&r=${at}`);
  await whenView(page, at, `#inspect&r=${at}`);
  return page;
}

const viewIndex = page => page.evaluate(() => Number(document.getElementById('view').dataset.refresh));
// Waits for the view to show refresh `index`, paused; says what it shows if it never does.
async function whenView(page, index, what = '') {
  try {
    await page.waitForFunction(
        i => Number(document.getElementById('view').dataset.refresh) === i &&
             document.getElementById('view').dataset.paused === 'true',
        index, { timeout: 60_000 });
  } catch (e) {
    const shown = await page.evaluate(() => ({ ...document.getElementById('view').dataset }));
    assert.fail(`${what}: waited for refresh ${index}, paused; the view shows ${JSON.stringify(shown)}`);
  }
}

// The panel's pixels as 0xRRGGBB, row by row, as the page reads them back from the
// view's canvas.
async function panel(page) {
  const rgba = await page.evaluate(async p => {
    const { pixels } = await tav.capture('view', p);
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return btoa(text);
  }, PANEL);
  const bytes = Buffer.from(rgba, 'base64');
  const out = new Uint32Array(PANEL.width * PANEL.height);
  for (let i = 0; i < out.length; ++i)
    out[i] = bytes[i * 4] << 16 | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2];
  return out;
}

// The panel as the native view draws it at `index` of a fresh run.
function nativePanel(index) {
  const dir = fs.mkdtempSync(path.join(workDir, 'view-'));
  execFileSync(process.env.TAV_WEB_REFERENCE, ['--view', dir, String(index)]);
  const data = fs.readFileSync(path.join(dir, `${String(index).padStart(6, '0')}.ppm`));
  const rgb = data.subarray(data.length - PANEL.width * PANEL.height * 3);
  const out = new Uint32Array(PANEL.width * PANEL.height);
  for (let i = 0; i < out.length; ++i) out[i] = rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  return out;
}

// The panel zoomed `zoom` times from virtual pixel (ox, oy) against the panel at 1x
// (one canvas pixel a virtual one on the intro's 512 x 512 page): the pixels that
// differ, of those compared. Only virtual pixels whose neighbours at 1x share their
// colour are compared, since the outlines and names over the screen do not scale.
function zoomedDifferences(whole, zoomed, zoom, ox, oy) {
  const at = (p, x, y) => p[y * PANEL.width + x];
  let differ = 0, compared = 0;
  for (let y = 0; y < PANEL.height; ++y)
    for (let x = 0; x < PANEL.width; ++x) {
      const vx = ox + Math.floor(x / zoom), vy = oy + Math.floor(y / zoom);
      if (vx < 1 || vy < 1 || vx + 1 >= PANEL.width || vy + 1 >= PANEL.height) continue;
      const want = at(whole, vx, vy);
      let flat = true;
      for (let dy = -1; dy <= 1 && flat; ++dy)
        for (let dx = -1; dx <= 1 && flat; ++dx) flat = at(whole, vx + dx, vy + dy) === want;
      if (!flat) continue;
      ++compared;
      if (at(zoomed, x, y) !== want) ++differ;
    }
  return { differ, compared };
}

// Polls until the panel is the 1x one zoomed twice from (ox, oy).
async function expectZoomedFrom(page, whole, ox, oy) {
  let last;
  for (const until = Date.now() + 20_000; Date.now() < until;) {
    last = zoomedDifferences(whole, await panel(page), 2, ox, oy);
    if (last.differ === 0) break;
    await page.waitForTimeout(50);
  }
  assert.equal(last.differ, 0, `x2 from (${ox}, ${oy}): ${last.differ} of ${last.compared} pixels differ`);
  assert.ok(last.compared > 100_000, `${last.compared} pixels compared`);
}

test('the wheel zooms at the pointer, a drag pans, and the strip goes where it is clicked or dragged', async () => {
  const page = await openPaused(600);
  const box = await page.locator('#view').boundingBox();
  // The page point over canvas pixel (x, y).
  const client = (x, y) => [box.x + (x + 0.5) * box.width / VIEW.width, box.y + (y + 0.5) * box.height / VIEW.height];
  const move = (x, y, options) => page.mouse.move(...client(x, y), options);
  const whole = await panel(page);

  // A notch away from the visitor over virtual pixel (200, 150): twice the size, that
  // pixel still under the pointer.
  await move(PANEL.x + 200, PANEL.y + 150);
  await page.mouse.wheel(0, -100);
  await expectZoomedFrom(page, whole, 100, 75);
  // Dragged 60 left and 42 up in steps, the pixel grabbed follows: 30 and 21 on.
  await page.mouse.down();
  for (let k = 1; k <= 6; ++k) {
    await move(PANEL.x + 200 - 10 * k, PANEL.y + 150 - 7 * k);
    await page.waitForTimeout(30);
  }
  await page.mouse.up();
  await expectZoomedFrom(page, whole, 130, 96);
  // Down, 40 right and 20 down, and up, without a pause between.
  await page.mouse.down();
  await move(PANEL.x + 180, PANEL.y + 128);
  await page.mouse.up();
  await expectZoomedFrom(page, whole, 110, 86);
  // Two notches back: the whole screen, as it was.
  await page.mouse.wheel(0, 100);
  await page.mouse.wheel(0, 100);
  let back;
  for (const until = Date.now() + 20_000; Date.now() < until;) {
    back = await panel(page);
    if (back.every((p, i) => p === whole[i])) break;
    await page.waitForTimeout(50);
  }
  assert.ok(back.every((p, i) => p === whole[i]), 'at 1x again');

  // The strip spans the run so far and an eighth more; the column under the pointer
  // names its refresh.
  let known = 601;
  const columnOf = index => {
    const span = known + Math.floor(known / 8);
    return TRACK.x + Math.ceil(index * TRACK.width / span);
  };
  const stops = [
    { to: 300, how: 'click' },  // back
    { to: 660, how: 'click' },  // ahead of the run, which ends at 600
    { to: 480, how: 'drag' },
    { to: 240, how: 'quick' },
  ];
  for (const { to, how } of stops) {
    if (how === 'click') {
      await move(columnOf(to), TRACK.y);
      await page.mouse.down();
      await page.mouse.up();
    } else {
      const from = columnOf(120);
      await move(from, TRACK.y);
      await page.mouse.down();
      if (how === 'drag') {
        for (let k = 1; k <= 8; ++k) {
          await move(from + (columnOf(to) - from) * k / 8, TRACK.y);
          await page.waitForTimeout(30);
        }
      } else {
        await move(columnOf(to), TRACK.y);
      }
      await page.mouse.up();
    }
    await whenView(page, to, `${how} to ${to}`);
    const shown = await panel(page);
    const native = nativePanel(to);
    assert.ok(shown.every((p, i) => p === native[i]), `${how} to ${to}: the native view's panel there`);
    known = Math.max(known, to + 1);
  }
  await page.close();
});

test('a touchpad\'s small turns of the wheel add up to a notch', async () => {
  const page = await openPaused(600);
  const box = await page.locator('#view').boundingBox();
  await page.mouse.move(box.x + (PANEL.x + 200.5) * box.width / VIEW.width,
                        box.y + (PANEL.y + 150.5) * box.height / VIEW.height);
  const whole = await panel(page);
  for (let k = 0; k < 4; ++k) await page.mouse.wheel(0, -10);
  await page.waitForTimeout(500);
  assert.ok((await panel(page)).every((p, i) => p === whole[i]), 'forty pixels: no notch yet');
  await page.mouse.wheel(0, -10);
  await expectZoomedFrom(page, whole, 100, 75);
  await page.close();
});

test('a wheel turned over the view before the pointer moved there zooms where it is', async () => {
  const page = await openPaused(600);
  const whole = await panel(page);
  const box = await page.locator('#view').boundingBox();
  // The protocol's own event, at a place no mouse event has been to yet.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchMouseEvent', {
    type: 'mouseWheel', deltaX: 0, deltaY: -100,
    x: box.x + (PANEL.x + 200.5) * box.width / VIEW.width,
    y: box.y + (PANEL.y + 150.5) * box.height / VIEW.height,
  });
  await expectZoomedFrom(page, whole, 100, 75);
  await page.close();
});

test('a held key steps once for each repeat, and each step shows while it is held', async () => {
  const at = 700, repeats = 20;
  const page = await openPaused(at);
  // A browser repeats a held key as further keydowns marked as repeats, some thirty a
  // second.
  const seen = [];
  for (let k = 0; k < repeats; ++k) {
    await page.keyboard.down('ArrowLeft');
    await page.waitForTimeout(33);
    // The refresh on the view's canvas now, as its read-back says.
    const shown = await page.evaluate(async () =>
      (await tav.capture('view', { x: 0, y: 0, width: 1, height: 1 })).index);
    if (seen[seen.length - 1] !== shown) seen.push(shown);
  }
  await page.keyboard.up('ArrowLeft');
  await whenView(page, at - repeats, `${repeats} keydowns`);
  await page.waitForTimeout(300);
  assert.equal(await viewIndex(page), at - repeats, 'and no further');
  assert.ok(seen.length >= 5, `refreshes shown while held: ${seen}`);
  for (let i = 1; i < seen.length; ++i) assert.ok(seen[i] < seen[i - 1], `${seen}`);
  await page.close();
});

test('nothing was logged as an error', () => {
  assert.deepEqual(errors, []);
});
