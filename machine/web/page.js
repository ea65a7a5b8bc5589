// The page's start: the file named by the address (?file=NAME, fetched from the
// same origin) put into the program's in-memory file system, then the program
// run on it; what it writes in text mode goes below the canvas. At a saving
// end the file's bytes are handed to the user as a download.
'use strict';

let editedName = null;  // the file the program edits, a bare name in its file system's root
let running = false;    // the program runs: leaving the page would lose what is typed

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

async function startProgram() {
  editedName = fileOfAddress();
  if (editedName !== null) {
    const answer = await fetch(editedName, { cache: 'no-store' });
    if (answer.ok) Module.FS.writeFile('/' + editedName, new Uint8Array(await answer.arrayBuffer()));
  }
  Module.FS.chdir('/');
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  document.getElementById('screen').focus();
  running = true;
  Module.callMain(editedName !== null ? [editedName] : []);
}

// The browser asks before the page goes while the editor runs.
window.addEventListener('beforeunload', event => {
  if (!running) return;
  event.preventDefault();
  event.returnValue = '';
});

// The saved file as the program wrote it, byte for byte, offered as a download
// (the link stays on the page for a second try); its status on the canvas.
function programEnded(status) {
  running = false;
  if (status === 0 && editedName !== null && Module.FS.analyzePath('/' + editedName).exists) {
    const bytes = Module.FS.readFile('/' + editedName);
    const link = document.createElement('a');
    link.id = 'saved';
    link.download = editedName;
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.textContent = editedName;
    document.getElementById('console').after(link);
    link.click();
  }
  document.getElementById('screen').dataset.exit = String(status);
}
