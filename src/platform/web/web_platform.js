// The browser's half of the web backend (see web_imports.h for what the C++ half calls). It keeps
// the page's keyboard and game pads, paces the frames by requestAnimationFrame, draws into the
// canvas, feeds the audio output (web_audio_worklet.js) and keeps the per-user files in
// IndexedDB. Everything it holds belongs to one instance of the program: the page may end one
// (stop()) and start another, as watching a replay from its start does.
//
// The page hands in Module.canvas, Module.zevWorkletUrl and Module.zevPage (showMessage,
// onFrame, onFinish, onStatus; all optional).

var LibraryZevWeb = {
  $ZevWeb__deps: ['$FS', '$IDBFS', '$Asyncify'],
  $ZevWeb__postset: 'ZevWeb.install();',
  $ZevWeb: {
    FRAME_MS: 1000 / 60,
    // A display frame that comes this much early still counts as the next 60 Hz frame, so that a
    // 60 Hz display's jitter never drops one.
    FRAME_SLACK_MS: 3,
    // Mixing runs this far ahead of what the output has played (about 46 ms).
    AUDIO_LEAD_FRAMES: 2048,
    MIX_RATE: 44100,
    USER_FOLDER: '/zev-user',

    // Key codes of the game by KeyboardEvent.code.
    KEY_CODES: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
      Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
      Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
      KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
      BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20,
      KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
      Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D,
      KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
      Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
      CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
      F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
      Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
      Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
      NumpadDecimal: 0x53, F11: 0x57, F12: 0x58, NumpadEnter: 0x9C, ControlRight: 0x9D,
      NumpadDivide: 0xB5, PrintScreen: 0xB7, AltRight: 0xB8, Pause: 0xC5, Home: 0xC7,
      ArrowUp: 0xC8, PageUp: 0xC9, ArrowLeft: 0xCB, ArrowRight: 0xCD, End: 0xCF, ArrowDown: 0xD0,
      PageDown: 0xD1, Insert: 0xD2, Delete: 0xD3, MetaLeft: 0xDB, MetaRight: 0xDC,
      ContextMenu: 0xDD,
    },

    keys: null,          // Uint8Array(256): 0x80 while held
    keyEvents: [],       // [1 down | 2 up, code] since the C++ half last took them
    focused: true,
    listeners: null,     // AbortController of every listener of this instance
    attachedPads: [],    // gamepad indices plugged in since the pads were listed
    // Pacing of the frames: the page may pause, play faster (speed frames per 60 Hz frame) or
    // run as fast as it can (fast: seeking in a replay).
    paused: false,
    speed: 1,
    fast: false,
    budget: 0,
    lastTick: null,      // the time of the last 60 Hz frame; none yet
    lastYield: 0,
    waking: null,
    rafPending: false,
    channel: null,
    // The picture.
    context: null,
    image: null,
    // The sound.
    audio: null,         // {context, node, position, at, started}
    wallBase: -1,        // while there is no output: the stream frame and the time it was due
    wallBaseTime: 0,
    // Per-user files.
    filesKept: false,
    keptReplays: [],     // paths of the credits' replays the game kept since the program last asked
    syncing: false,
    syncAgain: false,
    stopped: false,

    install: function () {
      addOnPreRun(ZevWeb.preRun);
      // What the page controls while the game runs.
      Module['zevControl'] = {
        setPaused: function (paused) { ZevWeb.paused = paused; },
        setSpeed: function (speed) { ZevWeb.speed = Math.max(1, speed | 0); },
        setFast: function (fast) { ZevWeb.fast = fast; ZevWeb.lastTick = null; if (fast && ZevWeb.waking) ZevWeb.channel.port2.postMessage(0); },
        startAudio: function () { ZevWeb.startAudio(); },
        toggleFullScreen: function () { ZevWeb.toggleFullScreen(); },
        // How the sound is: "none" before the first gesture, else the output's state, the stream
        // frame it plays and the frames it had to play as silence.
        soundState: function () {
          var audio = ZevWeb.audio;
          if (!audio) return { state: 'none' };
          return { state: audio.node ? audio.context.state : 'starting', position: audio.position,
                   starved: audio.starved || 0, rate: audio.context.sampleRate };
        },
        stop: function () { ZevWeb.stop(); },
      };
    },

    page: function () { return Module['zevPage'] || {}; },

    status: function (text) {
      var page = ZevWeb.page();
      if (page.onStatus) page.onStatus(text);
    },

    preRun: function () {
      ZevWeb.keys = new Uint8Array(256);
      ZevWeb.listeners = new AbortController();
      var repeatable = (Module['arguments'] || []).indexOf('--repeatable') >= 0;
      ZevWeb.mountUserFiles(repeatable);
      if (typeof window === 'undefined') return;
      var options = { signal: ZevWeb.listeners.signal };
      window.addEventListener('keydown', ZevWeb.onKey, options);
      window.addEventListener('keyup', ZevWeb.onKey, options);
      window.addEventListener('blur', function () { ZevWeb.setFocus(false); }, options);
      window.addEventListener('focus', function () { ZevWeb.setFocus(true); }, options);
      document.addEventListener('visibilitychange', function () {
        ZevWeb.setFocus(!document.hidden && document.hasFocus());
      }, options);
      window.addEventListener('gamepadconnected', function (e) {
        ZevWeb.attachedPads.push(e.gamepad.index);
      }, options);
      // The browser lets the sound start only on a gesture of the player's.
      ['keydown', 'pointerdown', 'touchstart'].forEach(function (type) {
        window.addEventListener(type, ZevWeb.startAudio, options);
      });
      window.addEventListener('pagehide', function () { ZevWeb.syncUserFiles(); }, options);
      ZevWeb.focused = document.hasFocus();
      var canvas = Module['canvas'];
      if (canvas) ZevWeb.context = canvas.getContext('2d', { alpha: false });
      ZevWeb.channel = new MessageChannel();
      ZevWeb.channel.port1.onmessage = function () { ZevWeb.wake(); };
    },

    // Ends this instance: no more listeners, no more frames, no more sound.
    stop: function () {
      ZevWeb.stopped = true;
      if (ZevWeb.listeners) ZevWeb.listeners.abort();
      if (ZevWeb.audio) ZevWeb.audio.context.close();
      ZevWeb.audio = null;
      ZevWeb.waking = null;
      ZevWeb.syncUserFiles();
    },

    // --- keyboard and focus ---

    typing: function (target) {
      if (!target || !target.tagName) return false;
      var tag = target.tagName;
      return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'BUTTON' ||
             target.isContentEditable;
    },

    onKey: function (e) {
      if (ZevWeb.typing(e.target)) return;
      var down = e.type === 'keydown';
      if (e.code === 'F11') {
        // The browser goes full screen only from within the player's own key press.
        e.preventDefault();
        if (down && !e.repeat) ZevWeb.toggleFullScreen();
        return;
      }
      var code = ZevWeb.KEY_CODES[e.code];
      if (!code) return;
      // The browser's own shortcuts (Ctrl+W, Ctrl+R, ...) stay the browser's.
      if (!(e.ctrlKey || e.metaKey) || code === 0x1D || code === 0x9D || code === 0xDB || code === 0xDC)
        e.preventDefault();
      ZevWeb.setKey(code, down);
    },

    setKey: function (code, down) {
      var was = ZevWeb.keys[code] !== 0;
      ZevWeb.keys[code] = down ? 0x80 : 0;
      if (was !== down && ZevWeb.focused) ZevWeb.keyEvents.push(down ? 1 : 2, code);
    },

    setFocus: function (focused) {
      ZevWeb.focused = focused;
      // Keys held when the focus went away are never seen to be let go.
      if (!focused) ZevWeb.keys.fill(0);
    },

    toggleFullScreen: function () {
      var page = ZevWeb.page();
      var element = page.fullScreenElement || (Module['canvas'] && Module['canvas'].parentElement);
      if (!element) return;
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function () {});
      } else if (element.requestFullscreen) {
        element.requestFullscreen().catch(function (e) { ZevWeb.status('full screen refused: ' + e.message); });
      }
    },

    // --- pacing ---

    // What a game frame costs: the time from the browser's waking the program to its next wait
    // for a frame, told to the page every FRAME_COST_FRAMES frames (paced ones only).
    FRAME_COST_FRAMES: 600,
    frameStart: -1,
    pictureShown: false,
    imageAt: 0,          // where in the program's memory the picture's view starts
    costSum: 0,
    costMost: 0,
    costFrames: 0,

    noteFrameCost: function () {
      if (ZevWeb.frameStart < 0 || ZevWeb.fast || ZevWeb.speed !== 1) return;
      var cost = performance.now() - ZevWeb.frameStart;
      ZevWeb.costSum += cost;
      ZevWeb.costMost = Math.max(ZevWeb.costMost, cost);
      if (++ZevWeb.costFrames < ZevWeb.FRAME_COST_FRAMES) return;
      var page = ZevWeb.page();
      if (page.onFrameCost) page.onFrameCost(ZevWeb.costSum / ZevWeb.costFrames, ZevWeb.costMost, ZevWeb.costFrames);
      ZevWeb.costSum = ZevWeb.costMost = ZevWeb.costFrames = 0;
    },

    wait: function (kind, wakeUp) {
      if (kind === 0) ZevWeb.noteFrameCost();
      ZevWeb.frameStart = -1;
      ZevWeb.waking = wakeUp;
      if (kind === 1 || ZevWeb.fast) {
        if (kind === 1 && !ZevWeb.fast) setTimeout(ZevWeb.wake, 0);
        else ZevWeb.channel.port2.postMessage(0);
        return;
      }
      ZevWeb.requestFrame();
    },

    wake: function () {
      var wakeUp = ZevWeb.waking;
      ZevWeb.waking = null;
      ZevWeb.lastYield = performance.now();
      ZevWeb.frameStart = ZevWeb.lastYield;
      if (wakeUp && !ZevWeb.stopped) wakeUp();
    },

    requestFrame: function () {
      if (ZevWeb.rafPending) return;
      ZevWeb.rafPending = true;
      requestAnimationFrame(ZevWeb.onAnimationFrame);
    },

    // The game's frames run at 60 Hz whatever the display's rate: a display frame that comes
    // too soon after the last game frame (a 120 or 144 Hz display) passes without one.
    onAnimationFrame: function (time) {
      ZevWeb.rafPending = false;
      if (!ZevWeb.waking || ZevWeb.stopped) return;
      if (ZevWeb.fast) { ZevWeb.wake(); return; }
      if (ZevWeb.paused) { ZevWeb.requestFrame(); return; }
      var since = ZevWeb.lastTick === null ? Infinity : time - ZevWeb.lastTick;
      if (since < ZevWeb.FRAME_MS - ZevWeb.FRAME_SLACK_MS) {
        ZevWeb.requestFrame();
        return;
      }
      // After a stall (a hidden page, a slow frame) the pace starts again from now.
      ZevWeb.lastTick = since > 3 * ZevWeb.FRAME_MS ? time : ZevWeb.lastTick + ZevWeb.FRAME_MS;
      ZevWeb.budget = ZevWeb.speed - 1;
      ZevWeb.wake();
    },

    frameBudget: function () {
      if (ZevWeb.fast) return performance.now() - ZevWeb.lastYield < 8 ? 1 : 0;
      if (ZevWeb.budget > 0) { ZevWeb.budget--; return 1; }
      return 0;
    },

    // --- picture ---

    canvasSize: function (width, height) {
      var canvas = Module['canvas'];
      if (!canvas) return;
      canvas.width = width;
      canvas.height = height;
      ZevWeb.image = null;
      var page = ZevWeb.page();
      if (page.onCanvasSize) page.onCanvasSize(width, height);
    },

    present: function (rgba, width, height, firstRow, rows) {
      if (!ZevWeb.context || (ZevWeb.fast && !ZevWeb.paused)) return;
      var bytes = width * height * 4;
      // A view of the program's memory is renewed whenever the memory has grown.
      if (!ZevWeb.image || ZevWeb.image.data.buffer !== HEAPU8.buffer || ZevWeb.imageAt !== rgba) {
        ZevWeb.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, bytes), width, height);
        ZevWeb.imageAt = rgba;
      }
      ZevWeb.context.putImageData(ZevWeb.image, 0, 0, 0, firstRow, width, rows);
      if (!ZevWeb.pictureShown) {
        ZevWeb.pictureShown = true;
        var page = ZevWeb.page();
        if (page.onPicture) page.onPicture();
      }
    },

    // --- game pads ---

    pads: function () {
      if (typeof navigator === 'undefined' || !navigator.getGamepads) return [];
      return navigator.getGamepads();
    },

    readPad: function (index, axes, buttons) {
      var pad = ZevWeb.pads()[index];
      if (!pad || !pad.connected) return 0;
      var x = pad.axes.length > 0 ? pad.axes[0] : 0;
      var y = pad.axes.length > 1 ? pad.axes[1] : 0;
      var b = pad.buttons;
      var pressed = function (i) { return i < b.length && b[i].pressed ? 1 : 0; };
      if (pad.mapping === 'standard') {
        // The d-pad counts as the stick; south, east, west, north, the shoulders and the
        // triggers are buttons 0 to 7.
        if (pressed(14)) x = -1;
        if (pressed(15)) x = 1;
        if (pressed(12)) y = -1;
        if (pressed(13)) y = 1;
      }
      HEAPF64[axes >> 3] = x;
      HEAPF64[(axes >> 3) + 1] = y;
      for (var i = 0; i < 8; i++) HEAPU8[buttons + i] = pressed(i);
      return 1;
    },

    // --- sound ---

    startAudio: function (e) {
      // Only the player's own gestures let the browser start the sound; a made-up event would
      // leave it suspended.
      if ((e && !e.isTrusted) || ZevWeb.stopped || !Module['zevWorkletUrl']) return;
      if (ZevWeb.audio) {
        if (ZevWeb.audio.context.state === 'suspended') ZevWeb.audio.context.resume();
        return;
      }
      var AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return;
      var context;
      try {
        context = new AudioContextType({ sampleRate: ZevWeb.MIX_RATE, latencyHint: 'interactive' });
      } catch (e) {
        context = new AudioContextType({ latencyHint: 'interactive' });
      }
      var audio = { context: context, node: null, position: -1, at: 0 };
      ZevWeb.audio = audio;
      context.audioWorklet.addModule(Module['zevWorkletUrl']).then(function () {
        if (ZevWeb.audio !== audio) return;
        var node = new AudioWorkletNode(context, 'zev-mixer-output', {
          numberOfInputs: 0, outputChannelCount: [2],
          processorOptions: { sourceRate: ZevWeb.MIX_RATE },
        });
        node.port.onmessage = function (e) {
          audio.position = e.data.position;
          audio.at = e.data.time;
          audio.starved = e.data.starved;
        };
        node.connect(context.destination);
        audio.node = node;
        return context.resume();
      }).catch(function (e) {
        ZevWeb.status('no sound: ' + e.message);
      });
    },

    audioRunning: function () {
      var audio = ZevWeb.audio;
      return audio && audio.node && audio.context.state === 'running' ? 1 : 0;
    },

    audioDue: function (mixed) {
      var audio = ZevWeb.audio;
      if (ZevWeb.audioRunning() && audio.position >= 0) {
        ZevWeb.wallBase = -1;
        // What was played since the output last told us, at most what it has been given.
        var since = Math.max(0, (audio.context.currentTime - audio.at) * ZevWeb.MIX_RATE);
        return audio.position + Math.min(since, ZevWeb.AUDIO_LEAD_FRAMES) + ZevWeb.AUDIO_LEAD_FRAMES;
      }
      var now = performance.now();
      if (ZevWeb.wallBase < 0) {
        ZevWeb.wallBase = mixed;
        ZevWeb.wallBaseTime = now;
      }
      return ZevWeb.wallBase + (now - ZevWeb.wallBaseTime) * ZevWeb.MIX_RATE / 1000;
    },

    feedAudio: function (samples, frames, first) {
      var audio = ZevWeb.audio;
      // A replay played faster than the game's own pace, or sought through, is not heard.
      if (!audio || !audio.node || ZevWeb.fast || ZevWeb.speed !== 1) return;
      var copy = new Int16Array(HEAP16.buffer, samples, frames * 2).slice();
      audio.node.port.postMessage({ samples: copy, first: first }, [copy.buffer]);
    },

    // --- per-user files ---

    mountUserFiles: function (inMemory) {
      FS.mkdir(ZevWeb.USER_FOLDER);
      ENV['APPDATA'] = ZevWeb.USER_FOLDER;
      // Every save ends in a rename over the old file: that is when the files go to IndexedDB,
      // and when a credit's replay has been kept.
      var rename = FS.rename;
      FS.rename = function (from, to) {
        rename(from, to);
        if (to.indexOf(ZevWeb.USER_FOLDER + '/') !== 0) return;
        ZevWeb.syncUserFiles();
        if (/\/replays\/[^\/]+\.zrp$/.test(to)) ZevWeb.keptReplays.push(to);
      };
      // A repeatable run starts from no files at all, as a fresh headless run does, and keeps
      // them in memory.
      if (inMemory) return;
      if (typeof indexedDB === 'undefined') {
        ZevWeb.status('this browser keeps no records (no IndexedDB)');
        return;
      }
      FS.mount(IDBFS, {}, ZevWeb.USER_FOLDER);
      addRunDependency('zev-user-files');
      FS.syncfs(true, function (error) {
        if (error) ZevWeb.status('the records of earlier games could not be read');
        else ZevWeb.filesKept = true;
        removeRunDependency('zev-user-files');
      });
    },

    syncUserFiles: function () {
      if (!ZevWeb.filesKept) return;
      if (ZevWeb.syncing) { ZevWeb.syncAgain = true; return; }
      ZevWeb.syncing = true;
      FS.syncfs(false, function (error) {
        ZevWeb.syncing = false;
        if (error) ZevWeb.status('the records could not be kept');
        if (ZevWeb.syncAgain) {
          ZevWeb.syncAgain = false;
          ZevWeb.syncUserFiles();
        }
      });
    },
  },

  zev_web_now: function () { return performance.now(); },
  zev_web_date_now: function () { return Date.now(); },

  zev_web_wait__deps: ['$ZevWeb'],
  zev_web_wait: function (kind) {
    return Asyncify.handleSleep(function (wakeUp) { ZevWeb.wait(kind, wakeUp); });
  },
  zev_web_sleep__deps: ['$ZevWeb'],
  zev_web_sleep: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      ZevWeb.waking = wakeUp;
      ZevWeb.frameStart = -1;
      setTimeout(ZevWeb.wake, ZevWeb.fast ? 0 : milliseconds);
    });
  },
  zev_web_frame_budget__deps: ['$ZevWeb'],
  zev_web_frame_budget: function () { return ZevWeb.frameBudget(); },

  zev_web_canvas_size__deps: ['$ZevWeb'],
  zev_web_canvas_size: function (width, height) { ZevWeb.canvasSize(width, height); },
  zev_web_present__deps: ['$ZevWeb'],
  zev_web_present: function (rgba, width, height, firstRow, rows) {
    ZevWeb.present(rgba, width, height, firstRow, rows);
  },
  zev_web_show_cursor: function (visible) {
    if (Module['canvas']) Module['canvas'].style.cursor = visible ? '' : 'none';
  },
  zev_web_screen_size: function (width, height) {
    var w = typeof screen !== 'undefined' ? screen.width : 1024;
    var h = typeof screen !== 'undefined' ? screen.height : 768;
    HEAP32[width >> 2] = w;
    HEAP32[height >> 2] = h;
  },

  zev_web_take_key_events__deps: ['$ZevWeb'],
  zev_web_take_key_events: function (out, maxPairs) {
    var events = ZevWeb.keyEvents;
    var n = Math.min(maxPairs, events.length / 2);
    for (var i = 0; i < 2 * n; i++) HEAP32[(out >> 2) + i] = events[i];
    events.splice(0, 2 * n);
    return n;
  },
  zev_web_read_keys__deps: ['$ZevWeb'],
  zev_web_read_keys: function (state) { HEAPU8.set(ZevWeb.keys, state); },
  zev_web_focused__deps: ['$ZevWeb'],
  zev_web_focused: function () { return ZevWeb.focused ? 1 : 0; },
  zev_web_send_key__deps: ['$ZevWeb'],
  zev_web_send_key: function (code, down) {
    var name = UTF8ToString(code);
    var event = new KeyboardEvent(down ? 'keydown' : 'keyup', { code: name, bubbles: true, cancelable: true });
    window.dispatchEvent(event);
  },

  zev_web_list_pads__deps: ['$ZevWeb'],
  zev_web_list_pads: function (out, max) {
    var pads = ZevWeb.pads();
    var n = 0;
    for (var i = 0; i < pads.length && n < max; i++)
      if (pads[i] && pads[i].connected) HEAP32[(out >> 2) + n++] = pads[i].index;
    ZevWeb.attachedPads = [];
    return n;
  },
  zev_web_take_attached_pad__deps: ['$ZevWeb'],
  zev_web_take_attached_pad: function () {
    return ZevWeb.attachedPads.length ? ZevWeb.attachedPads.shift() : -1;
  },
  zev_web_read_pad__deps: ['$ZevWeb'],
  zev_web_read_pad: function (index, axes, buttons) { return ZevWeb.readPad(index, axes, buttons); },

  zev_web_audio_due__deps: ['$ZevWeb'],
  zev_web_audio_due: function (mixed) { return ZevWeb.audioDue(mixed); },
  zev_web_audio_running__deps: ['$ZevWeb'],
  zev_web_audio_running: function () { return ZevWeb.audioRunning(); },
  zev_web_audio_feed__deps: ['$ZevWeb'],
  zev_web_audio_feed: function (samples, frames, first) { ZevWeb.feedAudio(samples, frames, first); },

  zev_web_message_box__deps: ['$ZevWeb'],
  zev_web_message_box: function (caption, text, icon) {
    var captionText = UTF8ToString(caption);
    var bodyText = UTF8ToString(text);
    return Asyncify.handleSleep(function (wakeUp) {
      var page = ZevWeb.page();
      if (!page.showMessage) { setTimeout(wakeUp, 0); return; }
      Promise.resolve(page.showMessage(captionText, bodyText, ['error', 'warning', 'information'][icon] || 'error'))
        .then(function () { setTimeout(wakeUp, 0); });
    });
  },

  zev_web_take_kept_replay__deps: ['$ZevWeb'],
  zev_web_take_kept_replay: function (out, size) {
    if (!ZevWeb.keptReplays.length) return 0;
    stringToUTF8(ZevWeb.keptReplays.shift(), out, size);
    return 1;
  },
  zev_web_offer_entry__deps: ['$ZevWeb'],
  zev_web_offer_entry: function (replayPath, password, record) {
    var page = ZevWeb.page();
    if (page.onEntry) page.onEntry(UTF8ToString(replayPath), UTF8ToString(password), UTF8ToString(record));
  },
  zev_web_frame__deps: ['$ZevWeb'],
  zev_web_frame: function (frame, played, total) {
    var page = ZevWeb.page();
    if (page.onFrame) page.onFrame(frame, played, total);
  },
  zev_web_finish__deps: ['$ZevWeb'],
  zev_web_finish: function (exitCode, result) {
    var text = UTF8ToString(result);
    ZevWeb.syncUserFiles();
    var page = ZevWeb.page();
    if (page.onFinish) page.onFinish(exitCode, text);
  },
};

mergeInto(LibraryManager.library, LibraryZevWeb);
