// The page's start: the file named by the address (?file=NAME, fetched from the
// same origin) put into the program's in-memory file system, then the program
// run on it; what it writes in text mode goes below the canvas.
'use strict';

var Module = {
  canvas: document.getElementById('screen'),
  print: text => { document.getElementById('console').textContent += text + '\n'; },
  printErr: text => { console.warn(text); },
  onRuntimeInitialized: () => { startProgram(); },
  // The run's end, its status on the canvas for whoever reads the page.
  onExit: status => { document.getElementById('screen').dataset.exit = String(status); },
};

// A file of the same folder by its bare name only: nothing outside the page is read.
function fileOfAddress() {
  const name = new URLSearchParams(location.search).get('file');
  return name && /^[^/\\]+$/.test(name) && name !== '.' && name !== '..' ? name : null;
}

async function startProgram() {
  const name = fileOfAddress();
  if (name !== null) {
    const answer = await fetch(name, { cache: 'no-store' });
    if (answer.ok) Module.FS.writeFile('/' + name, new Uint8Array(await answer.arrayBuffer()));
  }
  Module.FS.chdir('/');
  document.getElementById('screen').focus();
  Module.callMain(name !== null ? [name] : []);
}
