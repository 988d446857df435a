// The browser's half of the web backend under node's test runner: the frame pacing on displays
// of several rates, the keyboard's mapping and what it leaves to the browser, and the audio
// output's queue. The two files are loaded as emscripten and the browser would load them, with
// the few browser objects they touch made up here.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = (name) => fs.readFileSync(path.join(__dirname, '../../src/platform/web', name), 'utf8');

// The library as emscripten's compiler sees it: mergeInto hands over the object.
// The browser's objects it uses are the context's: set them there (requestAnimationFrame,
// performance).
function loadLibrary() {
  const context = { LibraryManager: { library: {} }, Math, Date, Uint8Array, performance: { now: () => 0 } };
  context.mergeInto = (target, library) => Object.assign(target, library);
  vm.runInNewContext(source('web_platform.js'), context);
  const ZevWeb = context.LibraryManager.library.$ZevWeb;
  context.ZevWeb = ZevWeb;  // as emscripten's output names it
  context.Module = {};
  ZevWeb.keys = new Uint8Array(256);
  ZevWeb.keyEvents = [];
  ZevWeb.focused = true;
  return { ZevWeb, context };
}

// Plays display frames at `hz` for `seconds` against a program that waits for a frame each time
// it is woken, and counts the game frames.
function gameFramesAt(hz, seconds, stallAt = -1) {
  const { ZevWeb, context } = loadLibrary();
  const pending = [];
  context.requestAnimationFrame = (callback) => pending.push(callback);
  let gameFrames = 0;
  const wait = () => ZevWeb.wait(0, () => { gameFrames++; wait(); });
  wait();
  for (let i = 0; i * 1000 / hz < seconds * 1000; i++) {
    let time = i * 1000 / hz;
    if (stallAt >= 0 && time >= stallAt) time += 500;  // half a second the browser was away
    const callbacks = pending.splice(0);
    for (const callback of callbacks) callback(time);
  }
  return gameFrames;
}

test('the game runs 60 frames a second on displays of 60, 120, 144 and 59.94 Hz', () => {
  for (const hz of [60, 120, 144, 59.94, 75]) {
    const frames = gameFramesAt(hz, 10);
    assert.ok(Math.abs(frames - Math.min(600, hz * 10)) <= 2, `${hz} Hz: ${frames} game frames in 10 s`);
  }
});

test('after a stall the pace starts again instead of catching up', () => {
  const frames = gameFramesAt(144, 2, 1000);
  // One second before the stall, one after; none of the stalled half second is made up.
  assert.ok(frames >= 118 && frames <= 122, `${frames}`);
});

test('a frame that comes a little early still counts on a 60 Hz display', () => {
  const { ZevWeb, context } = loadLibrary();
  const pending = [];
  context.requestAnimationFrame = (callback) => pending.push(callback);
  let woken = 0;
  const wait = () => ZevWeb.wait(0, () => { woken++; wait(); });
  wait();
  // Jitter of up to 2 ms either way.
  for (let i = 0; i < 120; i++) pending.splice(0).forEach((cb) => cb(i * 1000 / 60 + (i % 2 ? 2 : -2)));
  assert.strictEqual(woken, 120);
});

function keyEvent(type, code, extra = {}) {
  let prevented = false;
  return Object.assign({ type, code, repeat: false, ctrlKey: false, metaKey: false, target: {},
                         preventDefault: () => { prevented = true; }, get prevented() { return prevented; } }, extra);
}

test('KeyboardEvent.code becomes the game key code, press and release', () => {
  const cases = [['KeyZ', 0x2C], ['ArrowLeft', 0xCB], ['Enter', 0x1C], ['NumpadEnter', 0x9C],
                 ['ShiftLeft', 0x2A], ['Escape', 0x01], ['KeyP', 0x19], ['F12', 0x58], ['Numpad5', 0x4C]];
  for (const [code, expected] of cases) {
    const { ZevWeb } = loadLibrary();
    const down = keyEvent('keydown', code);
    ZevWeb.onKey(down);
    assert.strictEqual(ZevWeb.keys[expected], 0x80, code);
    assert.ok(down.prevented, `${code} is the game's`);
    ZevWeb.onKey(keyEvent('keyup', code));
    assert.strictEqual(ZevWeb.keys[expected], 0, code);
    assert.deepStrictEqual(ZevWeb.keyEvents, [1, expected, 2, expected], code);
  }
});

test('what the browser keeps: its shortcuts, typing in a field, F11 for full screen', () => {
  const { ZevWeb } = loadLibrary();
  const ctrlW = keyEvent('keydown', 'KeyW', { ctrlKey: true });
  ZevWeb.onKey(ctrlW);
  assert.ok(!ctrlW.prevented, 'Ctrl+W stays the browser\'s');
  const typed = keyEvent('keydown', 'KeyZ', { target: { tagName: 'INPUT' } });
  ZevWeb.onKey(typed);
  assert.strictEqual(ZevWeb.keys[0x2C], 0, 'a key typed into a field is not the game\'s');
  let toggled = 0;
  ZevWeb.toggleFullScreen = () => { toggled++; };
  const f11 = keyEvent('keydown', 'F11');
  ZevWeb.onKey(f11);
  assert.strictEqual(toggled, 1);
  assert.ok(f11.prevented);
  assert.strictEqual(ZevWeb.keys[0x57], 0, 'F11 never reaches the game');
  const unknown = keyEvent('keydown', 'AudioVolumeUp');
  ZevWeb.onKey(unknown);
  assert.ok(!unknown.prevented);
});

test('keys held when the focus goes are let go, and no press is told while away', () => {
  const { ZevWeb } = loadLibrary();
  ZevWeb.onKey(keyEvent('keydown', 'ArrowUp'));
  ZevWeb.setFocus(false);
  assert.strictEqual(ZevWeb.keys[0xC8], 0);
  ZevWeb.keyEvents.length = 0;
  ZevWeb.onKey(keyEvent('keydown', 'KeyX'));
  assert.deepStrictEqual(ZevWeb.keyEvents, []);
});

test('the sound is due by the wall clock until the output plays, then by what it reports', () => {
  const { ZevWeb, context } = loadLibrary();
  let now = 1000;
  context.performance = { now: () => now };
  assert.strictEqual(ZevWeb.audioDue(4096), 4096);
  now += 100;
  assert.strictEqual(ZevWeb.audioDue(4096), 4096 + 4410);
  ZevWeb.audio = { node: {}, context: { state: 'running', currentTime: 2.0 }, position: 10000, at: 2.0 };
  assert.strictEqual(ZevWeb.audioDue(8192), 10000 + ZevWeb.AUDIO_LEAD_FRAMES);
  ZevWeb.audio.context.currentTime = 2.01;  // 441 frames played since the report
  assert.strictEqual(Math.round(ZevWeb.audioDue(8192)), 10000 + 441 + ZevWeb.AUDIO_LEAD_FRAMES);
});

// A song container with a 16-bit and an 8-bit sample chunk, another chunk, and a chunk cut short.
function songFixture() {
  const bytes = [];
  const u32 = (v) => bytes.push((v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
  const text = (t) => { for (const c of t) bytes.push(c.charCodeAt(0)); };
  u32(1); bytes.push(0, 0);
  text('QRX3'); u32(0); u32(0);
  text('SMPD'); u32(8 + 8); u32(0); text('PCM2'); bytes.push(0x00, 0x10, 0x00, 0x20, 0xFF, 0x7F, 0x00, 0x80);
  text('SMPD'); u32(8 + 4); u32(1); text('PCM1'); bytes.push(5, 250, 7, 128);
  text('PATD'); u32(3); bytes.push(1, 2, 3);
  text('SMPD'); u32(1000); u32(2); text('PCM2'); bytes.push(1, 2, 3, 4);
  return Uint8Array.from(bytes);
}

test('the song goes to the page with its samples delta coded and comes back the same', () => {
  const { packSong, unpackSong } = require(path.join(__dirname, '../../src/tools/web/page/song_delta.js'));
  const song = songFixture();
  const packed = packSong(song);
  assert.deepStrictEqual(unpackSong(packed), song);
  const changed = [];
  for (let i = 0; i < song.length; i++) if (packed[i] !== song[i]) changed.push(i);
  // Only sample bytes that the deltas change; the chunk cut short is left alone.
  assert.deepStrictEqual(changed, [37, 39, 40, 41, 59, 60, 61]);
});

// The worklet, with the AudioWorklet's globals made up.
function makeOutput(rate = 44100) {
  let Processor = null;
  const context = {
    sampleRate: rate, currentTime: 0, Math,
    AudioWorkletProcessor: class { constructor() { this.port = { postMessage: (m) => this.reports.push(m) }; this.reports = []; } },
    registerProcessor: (name, p) => { Processor = p; },
  };
  vm.runInNewContext(source('web_audio_worklet.js'), context);
  return new Processor({ processorOptions: { sourceRate: 44100 } });
}

function chunk(first, frames, value) {
  const samples = new Int16Array(frames * 2);
  samples.fill(value);
  return { samples, first };
}

function play(output, frames) {
  const left = new Float32Array(frames), right = new Float32Array(frames);
  output.process([], [[left, right]]);
  return [left, right];
}

test('the output plays the chunks in order and reports the stream frame it plays next', () => {
  const output = makeOutput();
  output.port.onmessage({ data: chunk(2048, 100, 16384) });
  output.port.onmessage({ data: chunk(2148, 100, -16384) });
  const [left, right] = play(output, 128);
  assert.strictEqual(left[0], 0.5);
  assert.strictEqual(right[99], 0.5);
  assert.strictEqual(left[100], -0.5);
  assert.strictEqual(output.position, 2048 + 128);
  play(output, 1024);
  assert.strictEqual(output.position, 2248, 'the queue ran dry at its end');
  const report = output.reports[output.reports.length - 1];
  assert.strictEqual(report.position, 2248);
  assert.ok(report.starved > 0, 'silence for want of chunks is counted');
});

test('a queue grown too long loses its oldest chunks', () => {
  const output = makeOutput();
  for (let i = 0; i < 12; i++) output.port.onmessage({ data: chunk(i * 1024, 1024, i) });
  assert.ok(output.queued <= 8192 + 1024);
  assert.strictEqual(output.position, 4 * 1024, 'the four oldest chunks went');
  const [left] = play(output, 1);
  assert.strictEqual(left[0], 4 / 32768);
});

test('an output at another rate steps through the stream at the mixing rate', () => {
  const output = makeOutput(48000);
  output.port.onmessage({ data: chunk(0, 44100, 1000) });
  play(output, 48000);
  assert.ok(Math.abs(output.position - 44100) <= 1, `${output.position}`);
});
