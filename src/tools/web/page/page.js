// The page around the game: starts the program (zev.js, built by emscripten as createZev), fits
// its canvas into the window, shows its message boxes over the picture, and, on /watch/ID, plays
// that entry's replay with pause, speeds and seeking. The address may also ask for a repeatable
// run (?repeatable&frames=N&trace&keys=FRAME:CODE,...), which is how the tests drive it.
(function () {
  'use strict';

  var root = document.getElementById('zev');
  var canvas = document.getElementById('zev-canvas');
  var screenBox = document.getElementById('zev-screen');
  var statusLine = document.getElementById('zev-status');
  var result = document.getElementById('zev-result');
  var overlay = document.getElementById('zev-overlay');
  var params = new URLSearchParams(location.search);
  var watchMatch = /^\/watch\/([0-9]+)\/?$/.exec(location.pathname);
  var japanese = (navigator.language || '').toLowerCase().indexOf('ja') === 0;

  var TEXTS = {
    en: {
      pause: 'Pause', resume: 'Play', full: 'Full screen (F11)', table: 'Ranking', home: 'Home',
      help: 'Arrow keys or the numeric pad move; Z, X, C, V (or 1 to 4) are the buttons; P pauses; ' +
            'Escape quits. A game pad works too. The sound starts with your first key press or click.',
      ended: 'The game has ended.', again: 'Play again', watchEnded: 'The replay has ended.',
      watchAgain: 'Watch again', loading: 'Loading…', replayMissing: 'This replay cannot be had: ',
      noFiles: 'Your records cannot be kept in this browser.',
      entryOffer: 'Enter this game in the ranking:', entryName: 'Name', entryButton: 'Enter',
      entrySending: 'Sending…', entryFailed: 'The entry could not be sent: ',
    },
    ja: {
      pause: '一時停止', resume: '再生', full: '全画面 (F11)', table: 'ランキング', home: 'ホーム',
      help: '矢印キーかテンキーで移動、Z・X・C・V（または 1〜4）がボタン、P で一時停止、Esc で終了。' +
            'ゲームパッドも使えます。音は最初のキー操作かクリックで始まります。',
      ended: 'ゲームが終わりました。', again: 'もう一度遊ぶ', watchEnded: 'リプレイが終わりました。',
      watchAgain: 'もう一度見る', loading: '読み込み中…', replayMissing: 'このリプレイを読み込めません: ',
      noFiles: 'このブラウザには記録を残せません。',
      entryOffer: 'このゲームを番付に登録:', entryName: '名前', entryButton: '登録',
      entrySending: '送信中…', entryFailed: '登録を送れませんでした: ',
    },
  };
  var t = japanese ? TEXTS.ja : TEXTS.en;
  if (japanese) document.documentElement.lang = 'ja';
  Array.prototype.forEach.call(document.querySelectorAll('[data-text]'), function (element) {
    var text = t[element.getAttribute('data-text')];
    if (text) element.textContent = text;
  });

  var loadStart = performance.now();

  // The data files, fetched at once while the program loads, kept for every start.
  var dataFiles = Promise.all([
    ['/zev.dat', root.dataset.archive, false],
    ['/zev.ixm', root.dataset.song, true],
    ['/zev.map', root.dataset.map, false],
  ].map(function (file) {
    return fetch(file[1]).then(function (response) {
      if (!response.ok) throw new Error(file[1] + ': ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then(function (bytes) {
      var content = new Uint8Array(bytes);
      return { path: file[0], content: file[2] ? zevSongDelta.unpackSong(content) : content };
    });
  }));
  var instance = null;
  var run = 0;               // counts the program's starts; an old instance's calls are ignored
  var watching = null;       // {bytes, frames, played, target}
  var lastFrame = 0;

  function status(text) { statusLine.textContent = text; }

  // --- the picture's size: the largest whole scale that fits, else as large as fits ---
  function fit() {
    var w = canvas.width, h = canvas.height;
    var room = screenBox.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.min(room.width * ratio / w, room.height * ratio / h);
    // A whole scale keeps every game pixel the same size; it is taken unless it leaves too much
    // of the room empty.
    if (scale >= 1 && Math.floor(scale) / scale >= 0.8) scale = Math.floor(scale);
    canvas.style.width = (w * scale / ratio) + 'px';
    canvas.style.height = (h * scale / ratio) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  // --- message boxes over the picture ---
  var closing = null;
  function showMessage(caption, text, icon, buttonText) {
    document.getElementById('zev-overlay-caption').textContent = caption;
    document.getElementById('zev-overlay-text').textContent = text;
    var button = document.getElementById('zev-overlay-button');
    button.textContent = buttonText || 'OK';
    overlay.querySelector('.box').className = 'box ' + icon;
    overlay.hidden = false;
    button.focus();
    return new Promise(function (resolve) {
      closing = function () {
        overlay.hidden = true;
        closing = null;
        canvas.focus();
        resolve();
      };
    });
  }
  document.getElementById('zev-overlay-button').addEventListener('click', function () {
    if (closing) closing();
  });

  // --- keys the address scripts, for the tests: FRAME:CODE presses CODE after that frame ---
  var scripted = {};
  (params.get('keys') || '').split(',').forEach(function (item) {
    var m = /^([0-9]+):([A-Za-z0-9]+)$/.exec(item.trim());
    if (!m) return;
    var frame = Number(m[1]);
    (scripted[frame] = scripted[frame] || []).push(['keydown', m[2]]);
    (scripted[frame + 1] = scripted[frame + 1] || []).push(['keyup', m[2]]);
  });
  function playScript(frame) {
    (scripted[frame] || []).forEach(function (event) {
      window.dispatchEvent(new KeyboardEvent(event[0], { code: event[1], bubbles: true, cancelable: true }));
    });
  }

  // --- watching a replay ---
  var watchBar = document.getElementById('zev-watch');
  var pauseButton = document.getElementById('zev-pause');
  var seek = document.getElementById('zev-seek');
  var position = document.getElementById('zev-position');
  var paused = false;
  var speed = 1;

  function control() { return instance && instance.zevControl; }

  function setPaused(on) {
    paused = on;
    pauseButton.textContent = on ? t.resume : t.pause;
    pauseButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (control() && !(watching && watching.target >= 0)) control().setPaused(on);
  }
  function setSpeed(n) {
    speed = n;
    Array.prototype.forEach.call(document.querySelectorAll('.zev-speed'), function (b) {
      b.setAttribute('aria-pressed', Number(b.getAttribute('data-speed')) === n ? 'true' : 'false');
    });
    if (control()) control().setSpeed(n);
  }
  pauseButton.addEventListener('click', function () { setPaused(!paused); });
  Array.prototype.forEach.call(document.querySelectorAll('.zev-speed'), function (b) {
    b.addEventListener('click', function () { setSpeed(Number(b.getAttribute('data-speed'))); });
  });
  // Seeking plays the replay from its start (or from where it is, when that is before the
  // place asked for) as fast as the machine can, showing nothing until it gets there.
  seek.addEventListener('change', function () {
    if (!watching) return;
    var target = Number(seek.value);
    watching.target = target;
    if (target < watching.played) start();
    else if (control()) { control().setPaused(false); control().setFast(true); }
  });
  function watchProgress(played, total) {
    if (!watching) return;
    watching.played = played;
    seek.max = String(total);
    if (watching.target >= 0 && played >= watching.target) {
      watching.target = -1;
      control().setFast(false);
      control().setPaused(paused);
    }
    if (watching.target < 0) seek.value = String(played);
    position.textContent = Math.floor(played / 60) + ' / ' + Math.floor(total / 60) + ' s';
  }

  // --- entering a finished game in the ranking, with its replay ---
  // The site's own entry form for the record's password gives the form's token (and the session
  // cookie it belongs to); the page then sends that form itself, the kept replay in its file
  // field, and the browser goes on to the proof's page.
  var entryForm = document.getElementById('zev-entry');
  var entryStatus = document.getElementById('zev-entry-status');
  var offered = null;  // {password, fileName, bytes}

  function offerEntry(path, password, record, bytes) {
    offered = { password: password, fileName: path.slice(path.lastIndexOf('/') + 1), bytes: bytes };
    document.getElementById('zev-entry-record').textContent = record;
    entryStatus.textContent = '';
    entryForm.hidden = false;
  }

  function field(form, name, value) {
    var input = document.createElement('input');
    input.type = 'hidden';
    input.name = name;
    input.value = value;
    form.appendChild(input);
  }

  entryForm.addEventListener('submit', function (e) {
    e.preventDefault();
    if (!offered) return;
    var entry = offered;
    var name = document.getElementById('zev-entry-name').value;
    entryStatus.textContent = t.entrySending;
    fetch('/hiscore_enter.shtml?' + encodeURIComponent(entry.password), { credentials: 'same-origin' })
      .then(function (response) { return response.text().then(function (html) { return [response, html]; }); })
      .then(function (answer) {
        var site = new DOMParser().parseFromString(answer[1], 'text/html').querySelector('form.entry');
        var token = site && site.querySelector('input[name=token]');
        if (!token) throw new Error(answer[0].status + ' ' + answer[0].statusText);
        var form = document.createElement('form');
        form.method = 'post';
        form.enctype = 'multipart/form-data';
        form.action = '/hiscore_enter.shtml';
        form.hidden = true;
        field(form, 'password', site.querySelector('input[name=password]').value);
        field(form, 'token', token.value);
        field(form, 'name', name);
        var file = document.createElement('input');
        file.type = 'file';
        file.name = 'replay';
        var files = new DataTransfer();
        files.items.add(new File([entry.bytes], entry.fileName, { type: 'application/octet-stream' }));
        file.files = files.files;
        form.appendChild(file);
        document.body.appendChild(form);
        if (instance) instance.zevControl.stop();
        form.submit();
      })
      .catch(function (error) { entryStatus.textContent = t.entryFailed + error.message; });
  });

  document.getElementById('zev-full').addEventListener('click', function () {
    if (control()) control().toggleFullScreen();
  });

  // --- the program ---
  function argumentsOfRun() {
    var args = [];
    if (watching) args.push('--repeatable', '--replay', '/watch.zrp');
    else if (params.has('repeatable')) args.push('--repeatable');
    if (params.has('frames')) args.push('--frames', String(Number(params.get('frames')) | 0));
    if (params.has('trace')) args.push('--trace-hash');
    return args;
  }

  function start() {
    if (instance) instance.zevControl.stop();
    instance = null;
    var mine = ++run;
    var frameCosts = [];
    var pictureShown = false;
    result.dataset.state = 'starting';
    var config = {
      canvas: canvas,
      arguments: argumentsOfRun(),
      zevWorkletUrl: root.dataset.worklet,
      locateFile: function (path) { return path === 'zev.wasm' ? root.dataset.wasm : path; },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      preRun: [function (module) {
        if (watching) module.FS.writeFile('/watch.zrp', watching.bytes);
        module.addRunDependency('zev-data');
        dataFiles.then(function (files) {
          files.forEach(function (file) { module.FS.writeFile(file.path, file.content); });
          module.removeRunDependency('zev-data');
        }, function (e) {
          status(String(e.message || e));
          result.dataset.state = 'failed';
        });
      }],
      onAbort: function (what) {
        if (mine !== run) return;
        result.dataset.state = 'failed';
        showMessage('zev', String(what), 'error');
      },
      zevPage: {
        showMessage: function (caption, text, icon) { return showMessage(caption, text, icon); },
        onStatus: function (text) { if (mine === run) status(text); },
        onCanvasSize: function () { fit(); },
        onPicture: function () {
          if (pictureShown || mine !== run) return;
          pictureShown = true;
          var ms = Math.round(performance.now() - loadStart);
          result.dataset.firstPictureMs = String(ms);
          console.log('zev: first picture ' + ms + ' ms after the page began to load');
        },
        onFrameCost: function (mean, most, frames) {
          var line = 'zev: frame cost ' + mean.toFixed(3) + ' ms on average, at most ' + most.toFixed(3) +
                     ' ms, over ' + frames + ' frames';
          result.dataset.frameCostMs = mean.toFixed(3);
          console.log(line);
        },
        onEntry: function (path, password, record) {
          if (mine !== run || !instance) return;
          offerEntry(path, password, record, instance.FS.readFile(path));
        },
        onFrame: function (frame, played, total) {
          if (mine !== run) return;
          lastFrame = frame;
          result.dataset.frame = String(frame);
          if (frame % 60 === 0 && instance) result.dataset.sound = JSON.stringify(instance.zevControl.soundState());
          playScript(frame);
          if (total) watchProgress(played, total);
        },
        onFinish: function (code, text) {
          if (mine !== run) return;
          result.textContent = text;
          result.dataset.exitCode = String(code);
          result.dataset.state = 'finished';
          if (text) console.log('zev: ' + text);
          showMessage('zev', watching ? t.watchEnded : t.ended, 'information',
                      watching ? t.watchAgain : t.again).then(function () {
            if (mine !== run) return;
            if (watching) { watching.target = -1; watching.played = 0; }
            start();
          });
        },
      },
    };
    createZev(config).then(function (module) {
      if (mine !== run) { module.zevControl.stop(); return; }
      instance = module;
      if (watching) {
        module.zevControl.setSpeed(speed);
        if (watching.target >= 0) module.zevControl.setFast(true);
        else module.zevControl.setPaused(paused);
      } else if (params.has('repeatable') && params.has('fast')) {
        // A repeatable run as fast as the machine goes, for tests that play whole games.
        module.zevControl.setFast(true);
      }
      result.dataset.state = 'running';
    });
  }

  function begin() {
    status('');
    fit();
    start();
  }

  if (watchMatch) {
    watchBar.hidden = false;
    setSpeed(1);
    status(t.loading);
    fetch('/replay/' + watchMatch[1] + '.zrp').then(function (response) {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then(function (bytes) {
      watching = { bytes: new Uint8Array(bytes), played: 0, target: -1 };
      begin();
    }).catch(function (e) {
      status(t.replayMissing + e.message);
      result.dataset.state = 'failed';
    });
  } else {
    begin();
  }
})();
