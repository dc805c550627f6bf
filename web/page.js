// The page's side of the show: fetching the folder's files, the clock, keys and clicks, and
// drawing the 80x25 cells. Every picture comes from the show's own code in show.wasm.
'use strict';

(() => {
  const COLUMNS = 80, ROWS = 25, CELL_WIDTH = 9, CELL_HEIGHT = 16;
  const STOP = 0, ANIMATION_FRAME = 1, TIMER = 2;
  const KEY_NEXT = 0, KEY_PREVIOUS = 1, KEY_PAUSE = 2;
  // The attribute blink: 16 retraces on, 16 off.
  const BLINK_MS = 16 * 1000 / 70.086;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const image = context.createImageData(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  // The command line's options: ?once, ?item=7, ?effect=12, ?hold=5 (seconds, .5 allowed).
  function options() {
    const query = new URLSearchParams(location.search);
    const whole = (name, low, high) => {
      const value = Number(query.get(name));
      return Number.isInteger(value) && value >= low && value <= high ? value : 0;
    };
    const hold = query.has('hold') ? Number(query.get('hold')) : -1;
    return {
      once: query.has('once') ? 1 : 0,
      item: whole('item', 1, 200),
      effect: whole('effect', 1, 13),
      hold: Number.isFinite(hold) && hold >= 0 ? hold : -1,
    };
  }

  function start(show) {
    const heap = () => show.HEAPU8;
    const lastRead = new Map();
    let glyphs = null;
    let drawn = {serial: -1, blinkOn: true, video: new Uint16Array(COLUMNS * ROWS)};
    let timer = 0, frameRequest = 0, stopped = false;

    const {once, item, effect, hold} = options();
    show._show_start(once, item, effect, hold);
    glyphs = heap().slice(show._show_glyphs(), show._show_glyphs() + 256 * 16);

    // Bytes of a file, or null when the server says it is not there. A file the server cannot
    // give (no answer, or an error of its own) is taken as last read, so a screen keeps playing
    // while its server is away and catches up when it is back.
    async function read(name) {
      const url = name.split('/').map(encodeURIComponent).join('/');
      try {
        const response = await fetch(url, {cache: 'no-cache', credentials: 'same-origin'});
        if (response.status === 404 || response.status === 410) {
          lastRead.delete(name);
          return null;
        }
        if (response.ok) {
          const bytes = new Uint8Array(await response.arrayBuffer());
          lastRead.set(name, bytes);
          return bytes;
        }
      } catch (unreachable) {
        // As last read, below.
      }
      return lastRead.has(name) ? lastRead.get(name) : null;
    }

    // Starts every fetch the show waits for; each steps the show again when it has come.
    function startFetches() {
      for (let fetch = show._show_next_fetch(); fetch !== 0; fetch = show._show_next_fetch()) {
        const name = show.UTF8ToString(show._show_fetch_file());
        read(name).then((bytes) => {
          if (bytes === null) {
            show._show_answer(fetch, 0, 0, 0);
          } else {
            const at = show._malloc(Math.max(bytes.length, 1));
            heap().set(bytes, at);
            show._show_answer(fetch, at, bytes.length, 1);
            show._free(at);
          }
          run();
        });
      }
    }

    function blinkOn(now) {
      return Math.floor(now / BLINK_MS) % 2 === 0;
    }

    // Draws the cells that differ from what is drawn, all of them when the palette or the
    // blink's phase moved on.
    function draw(now) {
      const serial = show._show_serial();
      const on = blinkOn(now);
      if (serial === drawn.serial && on === drawn.blinkOn) return false;
      const colourBytes = heap().subarray(show._show_colours(), show._show_colours() + 48);
      const colours = new Uint32Array(16);
      for (let c = 0; c < 16; ++c) {
        colours[c] = 0xFF000000 | (colourBytes[c * 3 + 2] << 16) | (colourBytes[c * 3 + 1] << 8) |
                     colourBytes[c * 3];
      }
      const coloursChanged = !drawn.colours || colours.some((v, c) => v !== drawn.colours[c]);
      const video = heap().subarray(show._show_video(), show._show_video() + COLUMNS * ROWS * 2);
      for (let cell = 0; cell < COLUMNS * ROWS; ++cell) {
        const character = video[cell * 2], attribute = video[cell * 2 + 1];
        const key = character | (attribute << 8);
        const blinking = (attribute & 0x80) !== 0;
        if (!coloursChanged && drawn.video[cell] === key && !(blinking && on !== drawn.blinkOn)) {
          continue;
        }
        drawn.video[cell] = key;
        drawCell(cell, character, attribute, colours, on);
      }
      drawn.colours = colours;
      drawn.serial = serial;
      drawn.blinkOn = on;
      context.putImageData(image, 0, 0);
      if (serial > 0 && !drawn.first) {
        drawn.first = true;
        performance.mark('first picture');
      }
      if (window.bulleteerRecord) record(now, video, colourBytes);
      return true;
    }

    // One cell of 9 by 16 pixels; the line-drawing glyphs C0-DF go on into the ninth column, as
    // the VGA draws them.
    function drawCell(cell, character, attribute, colours, on) {
      const fg = colours[attribute & 0x0F], bg = colours[(attribute >> 4) & 0x07];
      const shown = (attribute & 0x80) && !on ? bg : fg;
      const wide = character >= 0xC0 && character <= 0xDF;
      const x0 = (cell % COLUMNS) * CELL_WIDTH;
      let at = Math.floor(cell / COLUMNS) * CELL_HEIGHT * COLUMNS * CELL_WIDTH + x0;
      for (let y = 0; y < CELL_HEIGHT; ++y, at += COLUMNS * CELL_WIDTH) {
        const bits = glyphs[character * 16 + y];
        for (let x = 0; x < 8; ++x) pixels[at + x] = bits & (0x80 >> x) ? shown : bg;
        pixels[at + 8] = wide && bits & 1 ? shown : bg;
      }
    }

    // For the page's tests: each picture drawn, cell by cell, with its colours and what played.
    function record(now, video, colourBytes) {
      window.bulleteerRecord.push({
        now,
        video: Array.from(video),
        colours: Array.from(colourBytes),
      });
    }

    function cancel() {
      if (timer) clearTimeout(timer);
      if (frameRequest) cancelAnimationFrame(frameRequest);
      timer = frameRequest = 0;
    }

    // Steps the show and waits for what it asks: the next animation frame while an effect runs,
    // a timer while a page stands (no animation frames then), the fetches it needs.
    function run() {
      cancel();
      if (stopped) return;
      const now = performance.now();
      const next = show._show_step(now);
      draw(now);
      startFetches();
      if (next === ANIMATION_FRAME) {
        frameRequest = requestAnimationFrame(run);
      } else if (next === TIMER) {
        let wake = show._show_wake_ms();
        if (hasBlink()) wake = Math.min(wake, (Math.floor(now / BLINK_MS) + 1) * BLINK_MS);
        if (Number.isFinite(wake)) timer = setTimeout(run, Math.max(0, wake - now));
      } else if (next === STOP) {
        stopped = true;
      }
    }

    function hasBlink() {
      for (let cell = 0; cell < COLUMNS * ROWS; ++cell) {
        if (drawn.video[cell] & 0x8000) return true;
      }
      return false;
    }

    function press(key) {
      show._show_key(key, performance.now());
      run();
    }

    document.addEventListener('keydown', (event) => {
      if (event.key === ' ' || event.key === 'ArrowRight') {
        press(KEY_NEXT);
      } else if (event.key === 'ArrowLeft') {
        press(KEY_PREVIOUS);
      } else if (event.key === 'p' || event.key === 'P') {
        press(KEY_PAUSE);
      } else {
        return;
      }
      event.preventDefault();
    });
    canvas.addEventListener('pointerdown', () => press(KEY_NEXT));

    // The text of each row as the page shows it, for the page's tests and for anyone who copies
    // from a screen.
    window.bulleteer = {
      rowText: (row) => show.UTF8ToString(show._show_row_text(row)),
      cell: (column, row) => {
        const at = show._show_video() + ((row - 1) * COLUMNS + column - 1) * 2;
        return {character: heap()[at], attribute: heap()[at + 1]};
      },
      schedule: () => ({timer: timer !== 0, animationFrame: frameRequest !== 0, stopped,
                        wakeInMs: show._show_wake_ms() - performance.now()}),
    };
    run();
  }

  createShow().then(start);
})();
