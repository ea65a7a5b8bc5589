// The page's start: the file named by the address (?file=NAME, fetched from the
// same origin), or else one the user opens by the button or drops on the page,
// put into the program's in-memory file system, then the program run on it;
// what it writes in text mode goes below the canvas. At a saving end the
// file's bytes are handed to the user as a download.
'use strict';

let editedName = null;  // the file the program edits, a bare name in its file system's root
let editedHandle = null; // the user's own file behind it, where the browser gives one (File System Access)
let chosen = false;     // a file was chosen or dropped: the page opens no second one

var Module = {
  canvas: document.getElementById('screen'),
  print: text => { document.getElementById('console').textContent += text + '\n'; },
  printErr: text => { console.warn(text); },
  onRuntimeInitialized: () => { startProgram(); },
  onExit: status => { programEnded(status); },
};

// A file of the same folder by its bare name only: nothing outside the page is
// read, and a name the command line would take for an option is none.
function fileOfAddress() {
  const name = new URLSearchParams(location.search).get('file');
  return name && /^[^/\\-][^/\\]*$/.test(name) && name !== '.' && name !== '..' ? name : null;
}

// The canvas at the screen's 4:3, as large as the window lets it be.
function fitCanvas() {
  const canvas = document.getElementById('screen');
  const width = Math.max(320, Math.min(window.innerWidth, window.innerHeight * 4 / 3));
  canvas.style.width = Math.floor(width) + 'px';
  canvas.style.height = Math.floor(width * 3 / 4) + 'px';
}

// Another tab of this page's origin that edits a file of that name keeps
// this one out, as another editor's lock does on a desktop: the lock is held
// until the program ends (where the browser has Web Locks).
let releaseLock = () => {};
function lockFile(name) {
  if (name === null || !navigator.locks) return Promise.resolve(true);
  return new Promise(taken => {
    navigator.locks.request('vormix1:' + name, { ifAvailable: true }, lock => {
      taken(lock !== null);
      return lock === null ? null : new Promise(release => { releaseLock = release; });
    });
  });
}

// The program run on the file named, which is in its file system's root; a
// name that begins like an option is given as ./name.
async function runOn(name) {
  if (!await lockFile(name)) {
    Module.print('Файл ' + name + ' уже редактируется в другой вкладке.');
    document.getElementById('screen').dataset.exit = 'refused';
    return;
  }
  editedName = name;
  document.getElementById('opening').hidden = true;
  Module.FS.chdir('/');
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  document.getElementById('screen').focus();
  Module.callMain(name === null ? [] : [name.startsWith('-') ? './' + name : name]);
}

// A file of the user's, from the button or dropped on the page, copied in by
// its own name; handle: the file itself, to write the save back to (null: none).
async function openChosen(file, handle) {
  if (chosen || !file || /[/\\]/.test(file.name) || file.name === '..') return;
  chosen = true;
  Module.FS.writeFile('/' + file.name, new Uint8Array(await file.arrayBuffer()));
  editedHandle = handle;
  runOn(file.name);
}

// The browser's own dialog, which gives the file itself: its save goes back there.
async function chooseWithHandle() {
  let handles;
  try {
    handles = await window.showOpenFilePicker();
  } catch (cancelled) {
    return;
  }
  openChosen(await handles[0].getFile(), handles[0]);
}

// A dropped file, with its handle where the browser gives one.
async function dropped(event) {
  event.preventDefault();
  const item = event.dataTransfer.items && event.dataTransfer.items[0];
  const handle = item && item.getAsFileSystemHandle ? await item.getAsFileSystemHandle().catch(() => null) : null;
  if (handle && handle.kind === 'file') openChosen(await handle.getFile(), handle);
  else openChosen(event.dataTransfer.files[0], null);
}

// Where the browser has the File System Access API its dialog, else the file input.
function offerToOpen() {
  const withHandle = 'showOpenFilePicker' in window;
  document.getElementById('opening').hidden = false;
  document.getElementById('choose').hidden = !withHandle;
  document.getElementById('open').hidden = withHandle;
  document.getElementById('choose').addEventListener('click', chooseWithHandle);
  document.getElementById('open').addEventListener('change', event => openChosen(event.target.files[0], null));
  document.addEventListener('dragover', event => event.preventDefault());
  document.addEventListener('drop', dropped);
}

// The files kept in the browser's storage (host/web/kept_files.cpp) back in
// their places, so that the program finds the journal of a tab that closed
// or crashed with values unsaved.
function restoreKeptFiles() {
  for (let k = 0; k < localStorage.length; k++) {
    const key = localStorage.key(k);
    if (!key.startsWith('vormix1:/')) continue;
    const path = key.slice('vormix1:'.length), text = localStorage.getItem(key);
    const folder = path.slice(0, path.lastIndexOf('/'));
    if (folder !== '' && !Module.FS.analyzePath(folder).exists) Module.FS.mkdirTree(folder);
    Module.FS.writeFile(path, Uint8Array.from(text, c => c.charCodeAt(0)));
  }
}

// The address's file from the server into the program's file system: false,
// and why on the console, where it could not be read. One the server does not
// have (404) is a new file, as a name with no file behind it on a desktop.
async function fetched(name) {
  let answer;
  try {
    answer = await fetch(name, { cache: 'no-store' });
    if (answer.ok) Module.FS.writeFile('/' + name, new Uint8Array(await answer.arrayBuffer()));
  } catch (failed) {
    Module.print('Файл ' + name + ' не прочитан: ' + failed);
    return false;
  }
  if (answer.ok || answer.status === 404) return true;
  Module.print('Файл ' + name + ' не прочитан: ' + answer.status + ' ' + answer.statusText);
  return false;
}

// The address's file at once; without one the page waits for the user's.
async function startProgram() {
  restoreKeptFiles();
  const name = fileOfAddress();
  if (name === null && !new URLSearchParams(location.search).has('file')) {
    offerToOpen();
    return;
  }
  if (name !== null && !await fetched(name)) {
    document.getElementById('screen').dataset.exit = 'refused';
    return;
  }
  runOn(name);
}

// The browser asks before the page goes from the journal's first write (the
// first edit box closed; host/web/journal_file.cpp tells) until the saved
// file is handed over.
window.addEventListener('beforeunload', event => {
  if (!Module.valuesUnsaved) return;
  event.preventDefault();
  event.returnValue = '';
});

// The saved file as the program wrote it, byte for byte: written back over
// the user's file where the page has it (the browser replaces it whole once
// written), else offered as a download (the link stays on the page for a
// second try); then its status on the canvas.
async function programEnded(status) {
  if (status === 0 && editedName !== null && Module.FS.analyzePath('/' + editedName).exists) {
    const bytes = Module.FS.readFile('/' + editedName);
    if (!editedHandle || !await writtenBack(bytes)) offerDownload(bytes);
  }
  if (status === 0) Module.valuesUnsaved = false;
  releaseLock();
  document.getElementById('screen').dataset.exit = String(status);
}

async function writtenBack(bytes) {
  try {
    const writable = await editedHandle.createWritable();
    await writable.write(bytes);
    await writable.close();
    Module.print('Файл ' + editedName + ' записан на место.');
    return true;
  } catch (refused) {
    Module.print('Файл ' + editedName + ' не записан на место (' + refused + '): он предложен для загрузки.');
    return false;
  }
}

function offerDownload(bytes) {
  const link = document.createElement('a');
  link.id = 'saved';
  link.download = editedName;
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.textContent = editedName;
  document.getElementById('console').after(link);
  link.click();
}
