// The program's side of the page, in a worker of its own: the machine runs and draws
// here, into the two canvases the page (index.html) hands over, so that the page's
// main thread has nothing to do at each frame but show what the worker committed. The
// page keeps the DOM and the visitor's input and passes on what the run needs in
// messages; this side tells it what the canvases show, when the run holds or ends, and
// answers a test's request for the pixels on a canvas. main.cpp calls the `tav` object.
// The build puts this before the module's script in tav.js; the one-file page puts its
// loader before both.
var tav = (() => {
  let screen = null, screenContext = null, view = null, viewContext = null;
  let holds = new Set(), keyAt = -1, fast = false, from = -1;
  let inspecting = false, vga = false;
  let box = { width: 0, height: 0, ratio: 1 };
  let pointer = [-1, -1], held = false, wheel = 0;
  let keys = [], clicks = [];
  let look = null;  // of the screen canvas, as last told
  let resumeHeld = null, again = null;
  let begin;
  const started = new Promise(resolve => { begin = resolve; });
  const post = message => postMessage(message);
  // What the canvases show, for the page's data-refresh and a test's waits. It is told
  // at most ten times a second, since a message a frame would cost the page's main
  // thread more than all the rest it does; at once for a run's first picture, a canvas's
  // first, and when the run holds or ends.
  const status = { type: 'status', screen: -1, presents: 0, view: -1, paused: false };
  let telling = 0, fresh = true;
  const tellNow = () => {
    clearTimeout(telling);
    telling = 0;
    post(status);
  };
  const tell = first => {
    if (first || fresh) {
      fresh = false;
      tellNow();
    } else if (!telling) {
      telling = setTimeout(tellNow, 100);
    }
  };

  const on = {
    start(m) {
      screen = m.screen;
      screenContext = screen.getContext('2d', { alpha: false });
      view = m.view;
      viewContext = view.getContext('2d');
      holds = new Set(m.holds);
      ({ keyAt, fast, from, inspecting, vga, box } = m);
      begin();
    },
    key: m => keys.push(m),
    inspect: m => { inspecting = m.on; },
    look: m => { vga = m.vga; },
    box: m => { box = m; },
    pointer: m => { pointer = [m.x, m.y]; held = m.held; },
    wheel: m => { wheel += m.notches; },
    click: m => clicks.push([m.x, m.y]),
    resume() {
      const resolve = resumeHeld;
      resumeHeld = null;
      if (resolve) resolve();
    },
    again() {
      const resolve = again;
      again = null;
      keys = [];
      fresh = true;
      if (resolve) resolve();
    },
    // What a canvas holds now, read back from it: a test compares it with the native run.
    capture(m) {
      const onScreen = m.canvas === 'screen';
      const context = onScreen ? screenContext : viewContext;
      const r = m.rect || { x: 0, y: 0, width: screen.width, height: screen.height };
      const pixels = context.getImageData(r.x, r.y, r.width, r.height).data;
      postMessage({ type: 'captured', id: m.id, index: onScreen ? status.screen : status.view,
                    width: r.width, height: r.height, pixels }, [pixels.buffer]);
    },
  };
  addEventListener('message', ({ data }) => on[data.type](data));
  // A failure before the run is a rejected promise, which only the worker hears of; the
  // page says why on the page.
  addEventListener('unhandledrejection', event => {
    const reason = event.reason;
    post({ type: 'failed', reason: String((reason && reason.message) || reason) });
  });

  // The module is made only once the canvases and the page's settings are here, as the
  // program asks for them from its first call on.
  const served = () => fetch('tav.wasm').then(response => {
    if (!response.ok) throw new Error(`tav.wasm: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  });
  Module.instantiateWasm = (imports, receive) => {
    started.then(() => (typeof packedModule === 'function' ? packedModule() : served()))
        .then(bytes => WebAssembly.instantiate(bytes, imports))
        .then(result => receive(result.instance, result.module));
    return {};
  };

  // Browsers without frames in workers get a timer at the usual rate instead.
  const nextFrame = typeof requestAnimationFrame === 'function'
      ? resolve => requestAnimationFrame(resolve)
      : resolve => setTimeout(() => resolve(performance.now()), 1000 / 60);

  return {
    present(pixels, width, height, index, drawnVga, top, bottom) {
      // A canvas that changes size starts empty: then it takes the whole picture.
      if (screen.width !== width || screen.height !== height) {
        screen.width = width;
        screen.height = height;
        top = 0;
        bottom = height;
      }
      const drawn = drawnVga ? 'vga' : 'sharp';
      if (drawn !== look) post({ type: 'look', look: (look = drawn) });
      const data = new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length);
      if (bottom > top)
        screenContext.putImageData(new ImageData(data, width, height), 0, 0, 0, top, width, bottom - top);
      const first = status.screen < 0;
      status.screen = index;
      status.presents++;
      tell(first);
    },
    presentView(pixels, width, height, index, x, y, w, h, paused) {
      const data = new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length);
      viewContext.putImageData(new ImageData(data, width, height), 0, 0, x, y, w, h);
      const first = status.view < 0;
      status.view = index;
      status.paused = paused;
      tell(first);
    },
    inspect: () => inspecting,
    from: () => from,
    pointer: () => pointer,
    held: () => held,
    takeWheel: () => { const w = wheel; wheel = 0; return w; },
    nextClick: () => clicks.shift(),
    // The look is drawn in device pixels, at most four times the picture (beyond that
    // the browser's smoothing does as well), and not below twice.
    lookScale(width, height) {
      if (!vga) return 0;
      const scale = Math.min(4, Math.floor(box.width * box.ratio / width),
                             Math.floor(box.height * box.ratio / height));
      return scale >= 2 ? scale : 0;
    },
    // The program's own title, as a window's title bar shows it, for the page's.
    title: text => post({ type: 'title', title: text }),
    frame: () => new Promise(nextFrame),
    nextKey: () => keys.shift(),
    holds: index => holds.has(index),
    keyAt: () => keyAt,
    fast: () => fast,
    hold(index) {
      tellNow();
      post({ type: 'held', index });
      return new Promise(resolve => { resumeHeld = resolve; });
    },
    ended() {
      tellNow();
      post({ type: 'ended' });
      return new Promise(resolve => { again = resolve; });
    },
  };
})();
