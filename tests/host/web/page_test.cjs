// The web page in headless Chromium, served from 127.0.0.1: its canvas, refresh by
// refresh, against the native machine's; real-time start, keys, taps, the end state
// and running it again; a page whose files do not load says so. Run by
// run_page_test.sh, which sets the environment:
//   TAV_PAGE_DIR       index.html, tav.js and tav.wasm, and the one-file tav.html
//   TAV_WEB_REFERENCE  the native web_reference program
//   TAV_WORK_DIR       an empty directory for references, captures and screenshots
//   TAV_CHROMIUM       the browser
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launch, serve } = require('./chromium.cjs');

const pageDir = process.env.TAV_PAGE_DIR;
const workDir = process.env.TAV_WORK_DIR;

// The fast run presses Escape at KEY_AT; the holds cover power-on, the drop-in, the
// first frames of the loop (both halves), the fade-in's end and the fade-out.
const KEY_AT = 700;
const HOLDS = [0, 1, 30, 200, 452, 453, 454, 600, 701, 720, 760, 827];
// From here on the logo's rows (95-239) no longer change until a key is pressed.
const LOGO_SETTLED = 600;
const LOGO_ROWS = [95, 240];
// The VGA look is checked at LOGO_SETTLED, drawn at this scale in a viewport that fits
// four times 320x240, and sharp again at the refresh after it.
const VGA_SCALE = 4;

const served = ['index.html', 'tav.js', 'tav.wasm'];
const oneFile = path.join(pageDir, 'tav.html');

let server;
let base;
let context;
let browser;
let lastRefresh;  // the intro's last refresh with KEY_AT, as the native run had it
const requests = [];
const offsite = [];
const errors = [];
const references = new Map();
let vgaReference;

function readPpm(file) {
  const data = fs.readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 32).toString('latin1'));
  assert.ok(header, `${file}: not a binary PPM`);
  const [text, width, height] = header;
  return { width: Number(width), height: Number(height), rgb: data.subarray(text.length) };
}

function reference(index) {
  const r = references.get(index);
  assert.ok(r, `no native refresh ${index}`);
  return r;
}

// The pixels a canvas of the page holds, as the page reads them back from it on request,
// with the index of the refresh it shows.
async function capture(page, canvas = 'screen', rect = undefined) {
  const shot = await page.evaluate(async ([canvas, rect]) => {
    const { index, width, height, pixels } = await tav.capture(canvas, rect);
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { index, width, height, rgba: btoa(text) };
  }, [canvas, rect]);
  shot.rgba = Buffer.from(shot.rgba, 'base64');
  return shot;
}

// Pixel for pixel over rows [from, to); a mismatch leaves the capture beside the
// reference in the work directory.
function assertSamePixels(shot, ref, [from, to] = [0, ref.height]) {
  assert.equal(`${shot.width}x${shot.height}`, `${ref.width}x${ref.height}`, `size of refresh ${shot.index}`);
  let differing = 0;
  let first = null;
  for (let y = from; y < to; ++y) {
    for (let x = 0; x < ref.width; ++x) {
      const p = y * ref.width + x;
      const same = shot.rgba[p * 4] === ref.rgb[p * 3] && shot.rgba[p * 4 + 1] === ref.rgb[p * 3 + 1] &&
                   shot.rgba[p * 4 + 2] === ref.rgb[p * 3 + 2] && shot.rgba[p * 4 + 3] === 255;
      if (!same) {
        ++differing;
        first = first || [x, y];
      }
    }
  }
  if (differing > 0) {
    const rgb = Buffer.alloc(ref.width * ref.height * 3);
    for (let p = 0; p < ref.width * ref.height; ++p) shot.rgba.copy(rgb, p * 3, p * 4, p * 4 + 3);
    const file = path.join(workDir, `canvas-${String(shot.index).padStart(6, '0')}.ppm`);
    fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${ref.width} ${ref.height}\n255\n`), rgb]));
  }
  assert.equal(differing, 0, `refresh ${shot.index}: ${differing} pixels differ, the first at ${first}`);
}

const state = page => page.evaluate(() => document.documentElement.dataset.state);
const shownIndex = page => page.evaluate(() => Number(document.getElementById('screen').dataset.refresh));
const stats = page => page.evaluate(() => ({ ...tav.stats, now: performance.now() }));
const whenState = (page, wanted) =>
  page.waitForFunction(s => document.documentElement.dataset.state === s, wanted, { timeout: 60_000 });
const whenHeld = (page, index) =>
  page.waitForFunction(
      i => document.documentElement.dataset.state === 'held' && document.documentElement.dataset.held === String(i),
      index, { timeout: 60_000 });
const whenIndex = (page, atLeast) =>
  page.waitForFunction(i => Number(document.getElementById('screen').dataset.refresh) >= i, atLeast,
                       { timeout: 60_000, polling: 'raf' });

async function assertEnded(page) {
  await whenState(page, 'ended');
  assert.ok(await page.isVisible('#ended'), 'the end state shows');
  assert.match(await page.textContent('#ended'), /The program has ended\./);
  assert.ok(await page.isVisible('#ended button'));
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).visibility),
               'hidden', 'the canvas is gone');
}

async function newPage() {
  const page = await context.newPage();
  page.on('console', m => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', e => errors.push(`page error: ${e.message}`));
  return page;
}

before(async () => {
  const refDir = path.join(workDir, 'native');
  fs.mkdirSync(refDir);
  const wanted = [...new Set([...HOLDS, LOGO_SETTLED, LOGO_SETTLED + 1])];
  const out = execFileSync(process.env.TAV_WEB_REFERENCE,
                           ['--key-at', String(KEY_AT), refDir, ...wanted.map(String)]).toString();
  lastRefresh = Number(/^last (\d+)$/m.exec(out)[1]);
  for (const i of wanted) references.set(i, readPpm(path.join(refDir, `${String(i).padStart(6, '0')}.ppm`)));
  const vgaDir = path.join(workDir, 'native-vga');
  fs.mkdirSync(vgaDir);
  execFileSync(process.env.TAV_WEB_REFERENCE,
               ['--vga-scale', String(VGA_SCALE), vgaDir, String(LOGO_SETTLED)]);
  vgaReference = readPpm(path.join(vgaDir, `${String(LOGO_SETTLED).padStart(6, '0')}.ppm`));

  const files = new Map(served.map(name => [name, fs.readFileSync(path.join(pageDir, name))]));
  // /tour/... serves the library's tour, a program whose statics change as it runs.
  const tourDir = path.join(pageDir, '..', 'examples', 'tour', 'page');
  const tourFiles = new Map(served.map(name => [name, fs.readFileSync(path.join(tourDir, name))]));
  server = await serve((file, url) => {
    // /without-FILE/... serves the page as a site that lacks FILE; /without-worker-frames/...
    // as it runs in a browser whose workers have no animation frames.
    const route = /^\/(?:without-([^/]+)|(tour))\/(.*)$/.exec(file);
    if (!route) requests.push(url);
    const name = route ? route[3] : file.slice(1);
    const body = route && route[1] === name ? undefined : (route && route[2] ? tourFiles : files).get(name);
    if (route && route[1] === 'worker-frames' && name === 'tav.js')
      return Buffer.concat([Buffer.from('self.requestAnimationFrame = undefined;\n'), body]);
    return body;
  });
  base = server.base;

  browser = await launch({ viewport: { width: 800, height: 500 }, hasTouch: true });
  context = browser.context;
  context.on('request', r => {
    const url = new URL(r.url());
    const local = (url.protocol === 'http:' && url.host === new URL(base).host) ||
                  (url.protocol === 'file:' && url.pathname === pathToFileURL(oneFile).pathname);
    // The one-file page starts its worker from a blob of its own text.
    if (url.protocol !== 'data:' && url.protocol !== 'blob:' && !local) offsite.push(r.url());
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A page opened with ?fast&key=KEY_AT&hold=HOLDS: at each hold the canvas is the native
// refresh, and the intro ends on the native run's last refresh.
async function expectHeldRefreshes(page, label) {
  for (const i of HOLDS) {
    await whenHeld(page, i);
    const shot = await capture(page);
    assert.equal(shot.index, i, `${label}: the canvas shows the refresh held at`);
    assertSamePixels(shot, reference(i));
    await page.evaluate(() => tav.resume());
  }
  await assertEnded(page);
  assert.equal(await shownIndex(page), lastRefresh, 'the intro ends on the native run\'s last refresh');
}

test('faster than real time, held at given refreshes, the canvas is the native refresh', async () => {
  const page = await newPage();
  await page.goto(`${base}/?fast&key=${KEY_AT}&hold=${HOLDS.join(',')}`);
  // Twice: the second run, started from the end state, is a fresh power-on.
  await expectHeldRefreshes(page, 'run 1');
  await page.click('#ended button');
  await expectHeldRefreshes(page, 'run 2');
  await page.close();
});

// The canvas's pixels are read back from it; this is what the browser puts on the screen
// of them: in a viewport of the picture's size, a screenshot is the native refresh.
test('on the screen, a held refresh is the native one', async () => {
  const page = await newPage();
  await page.setViewportSize({ width: 320, height: 240 });
  await page.goto(`${base}/?fast&hold=${LOGO_SETTLED}`);
  await page.addStyleTag({ content: '#look, #inspect, #download { display: none; }' });
  await whenHeld(page, LOGO_SETTLED);
  const png = await page.screenshot();
  // Decoded by the browser, which knows PNG.
  const rgba = await page.evaluate(async png => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const decoded = document.createElement('canvas');
    decoded.width = image.width;
    decoded.height = image.height;
    const context = decoded.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width: image.width, height: image.height, rgba: btoa(text) };
  }, png.toString('base64'));
  assertSamePixels({ index: LOGO_SETTLED, width: rgba.width, height: rgba.height,
                     rgba: Buffer.from(rgba.rgba, 'base64') }, reference(LOGO_SETTLED));
  await page.close();
});

test('the one-file page, opened from the disk with the network off, shows the same refreshes', async t => {
  const bytes = fs.statSync(oneFile).size;
  t.diagnostic(`tav.html ${bytes} bytes`);
  assert.ok(bytes <= 220_000, `tav.html is ${bytes} bytes`);
  await context.setOffline(true);
  try {
    const page = await newPage();
    const asked = [];
    page.on('request', r => asked.push(r.url()));
    await page.goto(`${pathToFileURL(oneFile)}?fast&key=${KEY_AT}&hold=${HOLDS.join(',')}`);
    await expectHeldRefreshes(page, 'tav.html');
    const files = asked.filter(u => new URL(u).protocol !== 'blob:');
    assert.deepEqual([...new Set(files.map(u => new URL(u).pathname))], [pathToFileURL(oneFile).pathname],
                     'the page asks for nothing but itself');
    await page.close();
  } finally {
    await context.setOffline(false);
  }
});

test('in real time: first refresh, the logo, a key fades out and ends, again, a tap', async t => {
  const page = await newPage();
  await page.goto(`${base}/`);
  await whenState(page, 'running');
  const first = await stats(page);
  t.diagnostic(`first refresh on the canvas ${first.firstPresentMs.toFixed(1)} ms after navigation start`);

  // The frame rate over three seconds of the drop-in.
  await whenIndex(page, 60);
  const a = await stats(page);
  const ia = await shownIndex(page);
  await page.waitForTimeout(3000);
  const b = await stats(page);
  const ib = await shownIndex(page);
  const seconds = (b.now - a.now) / 1000;
  t.diagnostic(`${((b.presents - a.presents) / seconds).toFixed(2)} presents/s, ` +
               `${((ib - ia) / seconds).toFixed(2)} refreshes/s of the machine's 59.71`);

  await whenIndex(page, LOGO_SETTLED);
  const shot = await capture(page);
  assertSamePixels(shot, reference(LOGO_SETTLED), LOGO_ROWS);
  await page.screenshot({ path: path.join(workDir, 'page.png') });

  const pressedAt = await shownIndex(page);
  await page.keyboard.press('Space');
  await assertEnded(page);
  const fade = lastRefresh - KEY_AT;
  assert.ok(await shownIndex(page) - pressedAt >= fade - 2,
            `the end came ${await shownIndex(page) - pressedAt} refreshes after the key, the fade takes ${fade}`);
  await page.screenshot({ path: path.join(workDir, 'ended.png') });

  // Again, from power-on: a double-click is fullscreen and no key, a tap is one.
  await page.click('#ended button');
  await whenState(page, 'running');
  assert.ok(await shownIndex(page) < 30, 'the second run starts at power-on');
  const keys = (await stats(page)).keys;
  await page.dblclick('#screen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.waitForTimeout(600);  // past the interval a single click waits out
  assert.equal((await stats(page)).keys, keys, 'a double-click is no key');
  assert.equal(await state(page), 'running');
  await page.tap('#screen');
  await assertEnded(page);
  assert.equal((await stats(page)).keys, keys + 1, 'the tap was one key');
  await page.close();
});

test('with ?look=vga the canvas is the native VGA look; the button switches it and is no key', async () => {
  const page = await newPage();
  await page.setViewportSize({ width: 1400, height: 1050 });
  const at = LOGO_SETTLED;
  await page.goto(`${base}/?fast&look=vga&hold=${at},${at + 1}`);
  await whenHeld(page, at);
  const vga = await capture(page);
  assert.equal(vga.index, at);
  const look = () => page.evaluate(() => document.getElementById('screen').dataset.look);
  assert.equal(await look(), 'vga');
  assertSamePixels(vga, vgaReference);
  // Two scan lines a pixel row over four canvas rows: every other row lies between the
  // beams and is clearly darker.
  const light = [0, 0];
  for (let y = 0; y < vga.height; ++y)
    for (let x = 0; x < vga.width * 4; x += 4)
      light[y % 2] += vga.rgba[y * vga.width * 4 + x] + vga.rgba[y * vga.width * 4 + x + 1] +
                      vga.rgba[y * vga.width * 4 + x + 2];
  assert.ok(light[1] < light[0] * 0.85, `rows between the lines ${light[1]}, on them ${light[0]}`);

  const keys = (await stats(page)).keys;
  await page.click('#look');
  assert.equal(await page.getAttribute('#look', 'aria-pressed'), 'false');
  assert.ok(!new URL(page.url()).searchParams.has('look'), 'a reload would show it sharp');
  await page.evaluate(() => tav.resume());
  await whenHeld(page, at + 1);
  const sharp = await capture(page);
  assert.equal(await look(), 'sharp');
  assertSamePixels(sharp, reference(at + 1));
  assert.equal((await stats(page)).keys, keys, 'the click on the button was no key');
  await page.close();
});

test('the Pause key holds the intro until the next key, which goes no further', async () => {
  const page = await newPage();
  await page.goto(`${base}/`);
  // Into the frame loop, which reads the keyboard.
  await whenIndex(page, 470);
  await page.keyboard.press('Pause');
  await page.waitForTimeout(300);
  const held = await shownIndex(page);
  await page.waitForTimeout(700);
  assert.equal(await shownIndex(page), held, 'no refresh while paused');
  await page.keyboard.press('KeyA');
  // Had the key reached the intro, the fade would have ended it within 140 refreshes.
  await whenIndex(page, held + 200);
  assert.equal(await state(page), 'running');
  await page.close();
});

// The inside view's virtual-screen panel (its canvas's rectangle at 8, 20, 512 x 512) and
// the native view's, drawn by web_reference --view at the same refresh.
const PANEL = { x: 8, y: 20, width: 512, height: 512 };
const capturePanel = page => capture(page, 'view', PANEL);
// The panels of one native run, by refresh.
function nativePanels(indices, { keyAt, tint, activity } = {}) {
  const dir = fs.mkdtempSync(path.join(workDir, 'view-'));
  const key = keyAt === undefined ? [] : ['--key-at', String(keyAt)];
  const panel = activity ? ['--activity'] : ['--view', ...(tint ? ['--tint'] : [])];
  execFileSync(process.env.TAV_WEB_REFERENCE, [...key, ...panel, dir, ...indices.map(String)]);
  return new Map(indices.map(i => [i, readPpm(path.join(dir, `${String(i).padStart(6, '0')}.ppm`))]));
}
const nativePanel = (index, options) => nativePanels([index], options).get(index);
const viewIndex = page => page.evaluate(() => Number(document.getElementById('view').dataset.refresh));
const viewPaused = page => page.evaluate(() => document.getElementById('view').dataset.paused === 'true');

test('#inspect: the inside view, its virtual screen the native one; pause, step and back', async () => {
  const page = await newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  // Held in the frame loop, faster than real time.
  await page.goto(`${base}/?fast&hold=${LOGO_SETTLED}#inspect`);
  await whenHeld(page, LOGO_SETTLED);
  assert.ok(await page.isVisible('#view'), 'the view shows');
  assert.ok(!(await page.isVisible('#screen')), 'in place of the plain picture');
  assert.equal(await page.getAttribute('#inspect', 'aria-pressed'), 'true');
  const held = await capturePanel(page);
  assert.equal(held.index, LOGO_SETTLED);
  assertSamePixels(held, nativePanel(LOGO_SETTLED));
  await page.close();

  // In real time: Pause stops the refresh, Right steps one, Left goes back one to the
  // native picture, Space runs on.
  const live = await newPage();
  await live.setViewportSize({ width: 1280, height: 720 });
  await live.goto(`${base}/#inspect`);
  await live.waitForFunction(() => Number(document.getElementById('view').dataset.refresh) >= 100,
                             null, { timeout: 60_000 });
  await live.keyboard.press('Pause');
  await live.waitForFunction(() => document.getElementById('view').dataset.paused === 'true');
  const paused = await viewIndex(live);
  await live.waitForTimeout(500);
  assert.equal(await viewIndex(live), paused, 'paused');
  await live.keyboard.press('ArrowRight');
  await live.waitForFunction(i => Number(document.getElementById('view').dataset.refresh) === i, paused + 1);
  await live.keyboard.press('ArrowLeft');
  await live.waitForFunction(i => Number(document.getElementById('view').dataset.refresh) === i, paused);
  assert.ok(await viewPaused(live), 'still paused after going back');
  const back = await capturePanel(live);
  assertSamePixels(back, nativePanel(paused));
  await live.keyboard.press('Space');
  await live.waitForFunction(i => Number(document.getElementById('view').dataset.refresh) > i + 10, paused);
  assert.ok(!(await viewPaused(live)));
  // The button closes the view again; the plain picture goes on.
  await live.click('#inspect');
  assert.ok(await live.isVisible('#screen'));
  await whenIndex(live, 0);  // its first picture
  const plainFrom = await shownIndex(live);
  await whenIndex(live, plainFrom + 10);
  await live.close();
});

// In real time, from a link to a moment in the fade-out that ?key=KEY_AT starts.
test('#inspect&r=N opens paused at N, the address follows; every quick press counts; W tints', async () => {
  const at = KEY_AT + 20;
  const page = await newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(`${base}/?key=${KEY_AT}#inspect&r=${at}`);
  const whenView = (index, timeout = 60_000) => page.waitForFunction(
      i => Number(document.getElementById('view').dataset.refresh) === i, index, { timeout });
  const whenAddress = index => page.waitForFunction(i => location.hash === `#inspect&r=${i}`, index);
  await whenView(at);
  assert.ok(await viewPaused(page), 'paused at the link\'s refresh');
  assertSamePixels(await capturePanel(page), nativePanel(at, { keyAt: KEY_AT }));
  await page.waitForTimeout(300);
  assert.equal(await viewIndex(page), at, 'and stays there');
  await whenAddress(at);
  const entries = await page.evaluate(() => history.length);

  // Five quick presses, five refreshes on, and no further; then three back.
  for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowRight');
  await whenView(at + 5);
  await whenAddress(at + 5);
  await page.waitForTimeout(300);
  assert.equal(await viewIndex(page), at + 5, 'five presses, five steps');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowLeft');
  await whenView(at + 2);
  await page.waitForTimeout(300);
  assert.equal(await viewIndex(page), at + 2, 'three presses, three steps back');
  assertSamePixels(await capturePanel(page), nativePanel(at + 2, { keyAt: KEY_AT }));
  await whenAddress(at + 2);
  assert.equal(await page.evaluate(() => history.length), entries, 'no history entry per step');

  // W tints what that refresh wrote and read, as the native view does.
  await page.keyboard.press('KeyW');
  const tinted = nativePanel(at + 2, { keyAt: KEY_AT, tint: true });
  await page.waitForTimeout(300);
  assertSamePixels(await capturePanel(page), tinted);

  // Running on, the address no longer names a refresh.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => location.hash === '#inspect');
  await page.close();
});

// Going back starts from a checkpoint of the run kept on the way (the machine, the
// program's frames and statics), far into a long run and across a key given on the page.
test('#inspect: going back deep in a long run, and across a key, shows the fresh run\'s refresh', async () => {
  const far = 36_000;
  let page = await newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  const whenView = index => page.waitForFunction(
      i => Number(document.getElementById('view').dataset.refresh) === i, index, { timeout: 120_000 });
  await page.goto(`${base}/#inspect&r=${far}`);
  await whenView(far);
  // Left, a second back (PgUp: 60 refreshes at 59.7 Hz), one step on.
  const steps = [['ArrowLeft', far - 1], ['PageUp', far - 61], ['ArrowRight', far - 60]];
  const panels = nativePanels(steps.map(([, to]) => to));
  for (const [key, to] of steps) {
    await page.keyboard.press(key);
    await whenView(to);
    assertSamePixels(await capturePanel(page), panels.get(to));
  }

  // Escape given while paused at 600 starts the fade-out; going back to 604 runs again
  // from a checkpoint before it and gives it at 600 again; a second back, before it, the
  // run has no fade.
  const at = 600;
  await page.close();
  page = await newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(`${base}/#inspect&r=${at}`);
  await whenView(at);
  await page.keyboard.press('Escape');
  for (let i = 1; i <= 5; ++i) await page.keyboard.press('ArrowRight');
  await whenView(at + 5);
  const faded = nativePanels([at + 4, at + 5], { keyAt: at });
  assertSamePixels(await capturePanel(page), faded.get(at + 5));
  await page.keyboard.press('ArrowLeft');
  await whenView(at + 4);
  assertSamePixels(await capturePanel(page), faded.get(at + 4));
  await page.keyboard.press('PageUp');
  await whenView(at - 56);
  assertSamePixels(await capturePanel(page), nativePanel(at - 56));
  await page.close();
});

// A program's statics go back with it: the tour's fade-out darkens a palette kept in a
// static, so going back into the fade from past it shows what a run straight there shows
// only if the checkpoint (inside the fade) put that palette back too.
test('#inspect: going back into a fade of statics shows the picture of a run straight there', async () => {
  // Escape at 230 starts the fade-out at once; it runs past the checkpoint at 240.
  const to = 289;
  const panelAt = async (url, key) => {
    const page = await newPage();
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.goto(`${base}/tour/?key=230#inspect&r=${url}`);
    const whenView = index => page.waitForFunction(
        i => Number(document.getElementById('view').dataset.refresh) === i, index, { timeout: 60_000 });
    await whenView(url);
    // The tab is titled as the program's window is, not as the intro.
    assert.equal(await page.title(), 'A tour of the Mode X library');
    if (key) {
      await page.keyboard.press(key);
      await whenView(to);
    }
    const shot = await capturePanel(page);
    await page.close();
    return shot;
  };
  const straight = await panelAt(to);
  const back = await panelAt(to + 1, 'ArrowLeft');
  assertSamePixels(back, { width: straight.width, height: straight.height,
                           rgb: Buffer.from(straight.rgba.filter((_, i) => i % 4 !== 3)) });
});

// The activity panel lists the library's routines each refresh called with their counts,
// as the window's view does: a drop-in refresh's window move; frame 108's drawing refresh
// (the fill, the copies, the new glyph, the wait) and the next (the key poll, the move).
const ACTIVITY = { x: 8, y: 540, width: 512, height: 96 };
test('#inspect: the activity panel lists the routines a refresh called, as natively', async () => {
  const drawing = 670;
  const natives = nativePanels([20, drawing, drawing + 1], { activity: true });
  for (const at of [20, drawing]) {
    const page = await newPage();
    await page.setViewportSize({ width: 1280, height: 720 });
    const whenView = index => page.waitForFunction(
        i => Number(document.getElementById('view').dataset.refresh) === i, index, { timeout: 60_000 });
    await page.goto(`${base}/#inspect&r=${at}`);
    await whenView(at);
    await page.waitForTimeout(300);
    assertSamePixels(await capture(page, 'view', ACTIVITY), natives.get(at));
    if (at === drawing) {
      await page.keyboard.press('ArrowRight');
      await whenView(at + 1);
      await page.waitForTimeout(300);
      assertSamePixels(await capture(page, 'view', ACTIVITY), natives.get(at + 1));
    }
    await page.close();
  }
});

test('only the page\'s own three files were asked for, and nothing was logged as an error', () => {
  assert.deepEqual(offsite, []);
  assert.deepEqual(errors, []);
  const names = new Set(requests.map(u => new URL(u, base).pathname));
  assert.deepEqual([...names].sort(), ['/', '/tav.js', '/tav.wasm']);
});

// The inside view's zoom with its byte grid and the whole run's timeline took the page
// past 250 KB (252 KB); running the program in a worker, with the messages between it and
// the page, took it past 255 KB (257 KB).
test('the page, its script and its module come to at most 260 KB before compression', t => {
  const bytes = served.reduce((sum, name) => sum + fs.statSync(path.join(pageDir, name)).size, 0);
  t.diagnostic(`bundle ${bytes} bytes`);
  assert.ok(bytes <= 260_000, `${bytes} bytes`);
});

test('in a browser whose workers have no animation frames the intro plays on a timer', async () => {
  const page = await newPage();
  const at = HOLDS.find(i => i >= 120);
  await page.goto(`${base}/without-worker-frames/?hold=${at}`);
  await whenHeld(page, at);
  assertSamePixels(await capture(page), reference(at));
  await page.close();
});

test('a page whose module or script does not load says so on the page', async () => {
  for (const file of ['tav.wasm', 'tav.js']) {
    const page = await context.newPage();  // its console errors are expected
    await page.goto(`${base}/without-${file}/`);
    await whenState(page, 'failed');
    assert.ok(await page.isVisible('#failed'), `${file}: the reason shows`);
    const text = (await page.textContent('#failed')).replace(/\s+/g, ' ').trim();
    assert.equal(text, `The program could not start. Its file ${file} did not load. ` +
                       'Reloading the page may help; otherwise the site lacks it.');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).visibility),
                 'hidden');
    await page.close();
  }
});

test('a browser that cannot unpack the one-file page gets the reason on the page', async () => {
  const page = await context.newPage();  // its console errors are expected
  await page.addInitScript(() => { delete globalThis.DecompressionStream; });
  await page.goto(pathToFileURL(oneFile).href);
  await whenState(page, 'failed');
  const text = (await page.textContent('#failed')).replace(/\s+/g, ' ').trim();
  assert.match(text, /^The program could not start\. It stopped with an error: .*cannot unpack the one-file page/);
  await page.close();
});
