// The runner under node sees the process's environment (APPDATA, HOME, ZEV_DATA_DIR, ...) as the
// native program does; the toolchain's C library would otherwise give it a made-up one.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  Object.assign(ENV, process.env);
});
