// The page around the program: fetches the bitmap from the page's own directory before the
// program starts, shows the program's error messages in modal dialogs one after another, shows the
// popup menu that the program attaches to a mouse button, and says when the program has ended.
'use strict';

const BITMAP_NAME = 'zeus.bmp';
// A server that takes the request and never answers gets a message, not a page that waits for ever.
const FETCH_TIMEOUT_MS = 30000;

const LOADING = 'Loading…';  // index.html's status until the first frame

const corvalunePage = (function () {
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  let bitmap = {why: 'not fetched'};

  function directory() {
    return new URL('.', document.baseURI).href;
  }

  // Why a response is not the file's bytes, or null when it is.
  function refusal(response) {
    if (response.type === 'opaque' || response.type === 'opaqueredirect' || response.type === 'error') {
      return 'not a regular response (' + response.type + ')';
    }
    if (!response.ok) return ('HTTP ' + response.status + ' ' + response.statusText).trim();
    return null;
  }

  // The user's own picture, chosen or dropped on the cube: kept in the browser's storage over a
  // reload, which restarts the program on it, read in place of zeus.bmp by the same reader, once.
  function pictureStore(mode, work) {
    return new Promise((resolve, reject) => {
      const opening = indexedDB.open('corvalune', 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore('picture');
      opening.onerror = () => reject(opening.error);
      opening.onsuccess = () => {
        const database = opening.result, transaction = database.transaction('picture', mode);
        const request = work(transaction.objectStore('picture'));
        transaction.oncomplete = () => {
          database.close();
          resolve(request.result);
        };
        transaction.onerror = () => {
          database.close();
          reject(transaction.error);
        };
      };
    });
  }

  async function openPicture(file) {
    try {
      const picture = {name: file.name, bytes: await file.arrayBuffer()};
      await pictureStore('readwrite', (store) => store.put(picture, 'chosen'));
      location.reload();
    } catch (error) {
      showError("Can't Find Bitmap", file.name + ': the browser could not read it: ' + error.message);
    }
  }

  async function takeChosenPicture() {
    try {
      const picture = await pictureStore('readwrite', (store) => {
        const request = store.get('chosen');
        store.delete('chosen');
        return request;
      });
      if (picture) bitmap = {bytes: new Uint8Array(picture.bytes), name: picture.name};
    } catch (error) {
      console.warn('No picture of the user\'s: ' + error.message);  // private windows may have no storage
    }
    return bitmap.bytes !== undefined;
  }

  document.getElementById('picture').addEventListener('change', (event) => {
    if (event.target.files.length > 0) openPicture(event.target.files[0]);
  });
  canvas.addEventListener('dragover', (event) => event.preventDefault());  // a drop target
  canvas.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files.length > 0) openPicture(event.dataTransfer.files[0]);
  });

  async function fetchBitmap() {
    if (await takeChosenPicture()) return;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), FETCH_TIMEOUT_MS);
    try {
      const response = await fetch(new URL(BITMAP_NAME, directory()), {signal: abort.signal, cache: 'no-cache'});
      const why = refusal(response);
      bitmap = why ? {why: why} : {bytes: new Uint8Array(await response.arrayBuffer())};
    } catch (error) {
      const why = abort.signal.aborted ? 'no answer in ' + FETCH_TIMEOUT_MS / 1000 + ' seconds' : error.message;
      bitmap = {why: 'the browser could not fetch it: ' + why};
    } finally {
      clearTimeout(timer);
    }
  }

  function fetched(name) {
    return name === BITMAP_NAME ? bitmap : {why: 'not fetched'};
  }

  // Modal dialogs titled "Error", one at a time, in the order the program showed them.
  const errors = [];
  const dialog = document.getElementById('error');
  dialog.addEventListener('close', () => {
    errors.shift();
    if (errors.length > 0) showNextError();
    else focusStatusAfterEnd();
  });
  function showNextError() {
    document.getElementById('error-text').textContent = errors[0].text;
    document.getElementById('error-detail').textContent = errors[0].detail;
    dialog.showModal();
  }
  function showError(text, detail) {
    // The user's picture by its own name, not the name it is read under.
    const read = directory() + BITMAP_NAME + ': ';
    if (bitmap.name && detail.startsWith(read)) detail = bitmap.name + ': ' + detail.slice(read.length);
    errors.push({text: text, detail: detail});
    if (errors.length === 1) showNextError();
  }

  // The drawing buffer is the canvas's size on the screen in device pixels, so that a texel shows
  // as sharp as the screen can show it. Each new size (a resized window, a phone turned, a zoom,
  // another screen) goes to the program's reshape once it runs; before, the buffer takes it, for
  // the first frame. From the CSS size times the ratio: chromium's own device-pixel size leaves out
  // an emulated ratio.
  let reshape = null;
  let cssSize = null;
  function fitBuffer() {
    const width = Math.round(cssSize.inlineSize * devicePixelRatio);
    const height = Math.round(cssSize.blockSize * devicePixelRatio);
    if (width < 1 || height < 1 || (width === canvas.width && height === canvas.height)) return;
    if (reshape) {
      reshape(width, height);
    } else {
      canvas.width = width;
      canvas.height = height;
    }
  }
  new ResizeObserver((entries) => {
    cssSize = entries[entries.length - 1].contentBoxSize[0];
    fitBuffer();
  }).observe(canvas);
  function watchRatio() {  // a ratio of its own for each screen and zoom
    matchMedia('(resolution: ' + devicePixelRatio + 'dppx)').addEventListener('change', () => {
      if (cssSize) fitBuffer();
      watchRatio();
    }, {once: true});
  }
  watchRatio();
  function onReshape(handler) {
    reshape = handler;
  }

  // A failure that the same browser would meet again: no reload offered at the end.
  let again = true;
  function cannotRun(text, detail) {
    again = false;
    showError(text, detail);
  }

  function cannotStart(detail) {
    status.textContent = 'Corvalune could not start.';
    showError('Corvalune could not start', detail);
  }

  function firstFrame() {
    if (status.textContent === LOADING) status.textContent = '';
  }

  function contextLost() {
    status.textContent = 'The cube has lost its WebGL context; it comes back when the browser gives the context back.';
  }
  function contextRestored() {
    status.textContent = '';
  }

  // After the end, a focus on the canvas, on nothing, or left in a closed dialog goes to the status.
  function focusStatusAfterEnd() {
    const at = document.activeElement;
    const lost = !at || at === canvas || at === document.body || (!dialog.open && dialog.contains(at));
    if (document.body.classList.contains('ended') && lost) status.focus();
  }

  function ended(code) {
    reshape = null;
    status.textContent = 'Corvalune has ended' + (code === 0 ? '.' : ' (status ' + code + ').') +
      (again ? ' Reload the page to start it again.' : '');
    document.body.classList.add('ended');
    closeMenu();
    // The canvas keeps its place, blank (the toolkit leaves it 1 x 1), and is no button any more;
    // the focus goes to the words that say why.
    for (const name of ['role', 'tabindex', 'aria-haspopup', 'aria-controls', 'aria-expanded']) canvas.removeAttribute(name);
    status.tabIndex = -1;
    focusStatusAfterEnd();
  }

  // The popup menu: opened by a press of its button on the canvas, with its corner at the pointer.
  // A release over an entry after the pointer has moved chooses it (press, drag, release); a
  // release where the press was leaves it open, to choose with a second click or tap; Escape or a
  // press outside it closes it choosing nothing. The keyboard opens it from the focused canvas
  // (Enter, Space, the menu key or Shift+F10) and moves through it with the arrows.
  const menu = document.getElementById('menu');
  const DRAG_SLOP = 4;  // pixels the pointer may wander and still be a click
  let choose = null;
  let opening = null;  // the press that opened the menu, until its release

  function menuIsOpen() {
    return !menu.hidden;
  }

  function items() {
    return Array.from(menu.querySelectorAll('[role=menuitem]'));
  }

  function openMenu(x, y, focusFirst) {
    menu.hidden = false;
    // Inside the page where the pointer is too near its edge, as a desktop keeps a menu on the screen.
    const page = document.documentElement, size = menu.getBoundingClientRect();
    menu.style.left = Math.min(x, Math.max(0, page.clientWidth - Math.ceil(size.width))) + window.scrollX + 'px';
    menu.style.top = Math.min(y, Math.max(0, page.clientHeight - Math.ceil(size.height))) + window.scrollY + 'px';
    canvas.setAttribute('aria-expanded', 'true');
    // Opened by the pointer, the menu itself has the focus, so that the arrows move into it.
    (focusFirst ? items()[0] : menu).focus();
  }

  function closeMenu() {
    if (!menuIsOpen()) return;
    menu.hidden = true;
    opening = null;
    canvas.setAttribute('aria-expanded', 'false');
    if (document.activeElement && menu.contains(document.activeElement)) canvas.focus();
  }

  function chooseItem(item) {
    closeMenu();  // the handler runs once the menu has gone, as on the desktop
    if (!document.body.classList.contains('ended')) choose(Number(item.dataset.value));
  }

  function itemAt(x, y) {
    const element = document.elementFromPoint(x, y);
    return element && element.closest ? element.closest('#menu [role=menuitem]') : null;
  }

  function attachMenu(target, button, entries, onChoice) {
    choose = onChoice;
    for (const entry of entries) {
      const item = document.createElement('li');
      item.setAttribute('role', 'menuitem');
      item.tabIndex = -1;
      item.textContent = entry.label;
      item.dataset.value = entry.value;
      menu.appendChild(item);
    }
    menu.tabIndex = -1;
    target.setAttribute('role', 'button');  // what opens the menu, for assistive technology
    target.setAttribute('aria-haspopup', 'menu');
    target.setAttribute('aria-controls', menu.id);
    target.setAttribute('aria-expanded', 'false');

    // Captured on the window, before GLUT's own listeners: a press that opens, chooses or closes
    // the menu reaches no other handler.
    window.addEventListener('pointerdown', (event) => {
      if (document.body.classList.contains('ended')) return;
      if (menuIsOpen()) {
        if (!menu.contains(event.target) && !itemAt(event.clientX, event.clientY)) closeMenu();
        event.preventDefault();
        return;
      }
      if (event.target !== target || event.button !== button) return;
      event.preventDefault();
      opening = {x: event.clientX, y: event.clientY, id: event.pointerId};
      openMenu(event.clientX, event.clientY, false);
    }, true);
    window.addEventListener('pointerup', (event) => {
      if (!menuIsOpen()) return;
      const item = itemAt(event.clientX, event.clientY);
      if (opening && opening.id === event.pointerId) {
        const moved = Math.abs(event.clientX - opening.x) > DRAG_SLOP || Math.abs(event.clientY - opening.y) > DRAG_SLOP;
        opening = null;
        if (!moved) return;  // a click or a tap: the menu stays open for the next one
      }
      if (item) chooseItem(item);
    }, true);
    menu.addEventListener('pointermove', (event) => {
      const item = itemAt(event.clientX, event.clientY);
      if (item && document.activeElement !== item) item.focus();
    });
    menu.addEventListener('contextmenu', (event) => event.preventDefault());
    target.addEventListener('contextmenu', (event) => event.preventDefault());
    target.addEventListener('keydown', (event) => {
      const opens = event.key === 'Enter' || event.key === ' ' || event.key === 'ContextMenu' ||
        (event.key === 'F10' && event.shiftKey);
      if (!opens || menuIsOpen() || document.body.classList.contains('ended')) return;
      event.preventDefault();
      const box = target.getBoundingClientRect();
      openMenu(box.left, box.top, true);
    });
    menu.addEventListener('keydown', (event) => {
      const list = items();
      const at = list.indexOf(document.activeElement);
      const moves = {ArrowDown: 1, ArrowUp: -1};
      if (event.key in moves) {
        // From the menu itself (opened by the pointer), Down goes to the first entry, Up to the last.
        const from = at >= 0 ? at : moves[event.key] > 0 ? -1 : list.length;
        list[(from + moves[event.key] + list.length) % list.length].focus();
      } else if (event.key === 'Home' || event.key === 'End') {
        list[event.key === 'Home' ? 0 : list.length - 1].focus();
      } else if ((event.key === 'Enter' || event.key === ' ') && at >= 0) {
        chooseItem(list[at]);
      } else if (event.key === 'Escape' || event.key === 'Tab') {
        closeMenu();
      } else {
        return;
      }
      event.preventDefault();
    });
    window.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && menuIsOpen()) {
        closeMenu();
        event.preventDefault();
      }
    });
  }

  return {directory, fetchBitmap, fetched, fetchedBytes: () => bitmap.bytes, showError, cannotRun, cannotStart,
          firstFrame, contextLost, contextRestored, ended, attachMenu, menuIsOpen, onReshape};
})();

// Kept for use without a network, where the browser can (a served page, not a file), as the page
// that names its manifest is (the web cases' contact sheet is not).
if ('serviceWorker' in navigator && location.protocol !== 'file:' && document.querySelector('link[rel=manifest]')) {
  navigator.serviceWorker.register('service_worker.js').catch((error) => console.warn('Not kept offline: ' + error.message));
}

var Module = {
  canvas: document.getElementById('canvas'),
  preRun: [() => {
    Module.addRunDependency(BITMAP_NAME);
    corvalunePage.fetchBitmap().then(() => Module.removeRunDependency(BITMAP_NAME));
  }],
  onExit: corvalunePage.ended,
  onAbort: (what) => {
    if (location.protocol !== 'file:') corvalunePage.cannotStart(String(what));
  },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};
// A page opened as a file: the browser fetches neither the program nor its picture from there (and
// the program, built for the web alone, does not say so itself).
if (location.protocol === 'file:') {
  corvalunePage.cannotStart('the browser loads the program only from a web server: serve this directory, for ' +
    'instance with "python3 -m http.server" in it, and open the page from there');
}
