// The toolkit as the program uses it, where Emscripten's GLUT falls short of it: the popup menu
// (which it lacks), and a main loop whose every pass, on the browser's requestAnimationFrame,
// draws a posted redisplay and then calls the idle handler, as a pass of the desktop's loop does
// (its own loop calls the idle handler on a 4 ms timer, apart from the frames). Quitting from a
// handler ends the runtime and so the loop; the page (page.js) is told through Module.onExit.
// Also the calls of the platform layer (files.cpp, platform.cpp) into the page.
mergeInto(LibraryManager.library, {
  $webGlut__deps: ['$GLUT'],
  $webGlut: {
    idleFunc: 0,
    redisplayPosted: false,
    menuFunc: 0,
    menuEntries: [],
    looping: false,
    lost: false,  // the WebGL context, until the browser gives it back
    // Runs a handler; a handler that ends the program (exit, which throws once the runtime has
    // ended) stops the loop instead of throwing out of a browser callback.
    call: function(handler) {
      if (ABORT) return;
      try {
        handler();
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    },
    pass: function() {
      if (ABORT) return;
      if (!webGlut.lost) webGlut.call(function() {
        if (webGlut.redisplayPosted && GLUT.displayFunc) {
          webGlut.redisplayPosted = false;
          {{{ makeDynCall('v', 'GLUT.displayFunc') }}}();
          corvalunePage.firstFrame();
        }
        if (webGlut.idleFunc) {{{ makeDynCall('v', 'webGlut.idleFunc') }}}();
      });
      requestAnimationFrame(webGlut.pass);  // after the end, a pass that does nothing
    },
    // A lost context pauses the loop; given back, it gets the program's textures and state again.
    watchContext: function(canvas) {
      canvas.addEventListener('webglcontextlost', function(event) {
        if (ABORT) return;
        event.preventDefault();  // without it, the browser never gives the context back
        webGlut.lost = true;
        corvalunePage.contextLost();
      });
      canvas.addEventListener('webglcontextrestored', function() {
        if (ABORT) return;
        webGlut.lost = false;
        webGlut.call(function() {
          if (_restoreScene(canvas.width, canvas.height)) {
            webGlut.redisplayPosted = true;
            corvalunePage.contextRestored();
            return;
          }
          corvalunePage.showError('The cube cannot come back', 'the browser gave the WebGL context back, ' +
            'but the textures and state could not be made on it again');
          _exit(1);
        });
      });
    },
  },

  glutIdleFunc__deps: ['$webGlut'],
  glutIdleFunc: function(func) { webGlut.idleFunc = func; },

  glutPostRedisplay__deps: ['$webGlut'],
  glutPostRedisplay: function() { webGlut.redisplayPosted = true; },

  glutMainLoop__deps: ['$webGlut', '$GLUT', 'glutReshapeWindow'],
  glutMainLoop: function() {
    // The Up key ends the program from GLUT's own key listener: guarded as the loop's handlers are.
    // The keys are the cube's only while it has the focus; elsewhere they scroll the page as usual.
    window.removeEventListener('keydown', GLUT.onKeydown, true);
    var onKeydown = GLUT.onKeydown;
    GLUT.onKeydown = function(event) {
      if (corvalunePage.menuIsOpen() || document.activeElement !== Module['canvas']) return;
      webGlut.call(function() { onKeydown(event); });
    };
    window.addEventListener('keydown', GLUT.onKeydown, true);
    // The canvas's drawing buffer follows its size on the screen (page.js), and the scene with it.
    _glutReshapeWindow(Module['canvas'].width, Module['canvas'].height);
    corvalunePage.onReshape(function(width, height) {
      webGlut.call(function() { _glutReshapeWindow(width, height); });
    });
    requestAnimationFrame(webGlut.pass);
    throw 'unwind';
  },

  // Emscripten's, and then the OpenGL ES 1.1 layer started on the new context, before the program
  // makes its first GL call. A window without them ends the program with status 1, as the
  // desktop's toolkit does, once the user has been told why.
  glutCreateWindow__deps: ['$Browser', '$GLUT', '$webGlut', 'startGles1OnWebGl', 'restoreScene', 'exit'],
  glutCreateWindow: function(name) {
    var contextAttributes = {
      antialias: ((GLUT.initDisplayMode & 0x0080 /*GLUT_MULTISAMPLE*/) != 0),
      depth: ((GLUT.initDisplayMode & 0x0010 /*GLUT_DEPTH*/) != 0),
      stencil: ((GLUT.initDisplayMode & 0x0020 /*GLUT_STENCIL*/) != 0),
      alpha: ((GLUT.initDisplayMode & 0x0008 /*GLUT_ALPHA*/) != 0)
    };
    // WebGL 2 where the browser gives it, else WebGL 1: Emscripten's own choice asks for WebGL 1
    // only where the browser lacks WebGL 2's class, but a browser may have it and refuse its
    // contexts (chromium --disable-webgl2).
    for (var version = 2; version >= 1 && !Module.ctx; --version) {
      contextAttributes.majorVersion = version;
      Module.ctx = Browser.createContext(Module['canvas'], true, true, contextAttributes);
    }
    if (!Module.ctx) {
      corvalunePage.cannotRun('No WebGL', 'this browser gives the page no WebGL context: turn on WebGL, or the ' +
        "graphics hardware's acceleration, in the browser's settings, or open the page in another browser");
    } else if (!_startGles1OnWebGl()) {
      corvalunePage.cannotRun('OpenGL ES 1.1 cannot run on this WebGL',
        "the browser's console says why; another browser may have a WebGL that it runs on");
    } else {
      webGlut.watchContext(Module['canvas']);
      return 1;
    }
    _exit(1);
    return 1;
  },

  glutCreateMenu__deps: ['$webGlut'],
  glutCreateMenu: function(func) {
    webGlut.menuFunc = func;
    webGlut.menuEntries = [];
    return 1;
  },

  glutAddMenuEntry__deps: ['$webGlut'],
  glutAddMenuEntry: function(label, value) {
    webGlut.menuEntries.push({label: UTF8ToString(label), value: value});
  },

  glutAttachMenu__deps: ['$webGlut'],
  glutAttachMenu: function(button) {
    var func = webGlut.menuFunc;
    corvalunePage.attachMenu(Module['canvas'], button, webGlut.menuEntries, function(value) {
      webGlut.call(function() { {{{ makeDynCall('vi', 'func') }}}(value); });
    });
  },

  corvalune_show_error: function(text, detail) {
    corvalunePage.showError(UTF8ToString(text), UTF8ToString(detail));
  },

  corvalune_page_directory__deps: ['$stringToNewUTF8'],
  corvalune_page_directory: function() { return stringToNewUTF8(corvalunePage.directory()); },

  corvalune_fetched_size__deps: ['$stringToNewUTF8'],
  corvalune_fetched_size: function(name, why) {
    var file = corvalunePage.fetched(UTF8ToString(name));
    if (file.bytes) return file.bytes.length;
    HEAPU32[why >> 2] = stringToNewUTF8(file.why);
    return -1;
  },

  corvalune_copy_fetched: function(offset, out, count) {
    HEAPU8.set(corvalunePage.fetchedBytes().subarray(offset, offset + count), out);
  },
});
