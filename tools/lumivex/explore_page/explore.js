// The explore page: every control change asks the server for a new render;
// a newer change aborts the request still running.
'use strict';

const $ = (id) => document.getElementById(id);
const settingIds = ['mode', 'status', 'zoom', 'videoMaxRatio', 'capLevel', 'scene', 'raiseBaseline',
                    'inGamut', 'outGamut', 'flag'];
const client = Math.random().toString(36).slice(2, 12);
let sources = [];
let seq = 0;
let running = null;
let maxUploadBytes = 0;

function say(text) { $('message').textContent = text; }

function currentSource() { return sources[Number($('source').value)] || null; }

// The settings as the server's parameters (a recording brings its own).
function settingsQuery() {
  const q = new URLSearchParams();
  const source = currentSource();
  if (!source) return q;
  q.set('source', String(source.source));
  if (source.kind !== 'picture') q.set('frame', $('frame').value);
  if (source.kind !== 'recording') {
    q.set('ratio', $('ratio-number').value);
    for (const id of settingIds) q.set(id, $(id).value);
  }
  if ($('full').checked) q.set('size', 'full');
  return q;
}

function updateDownloads(query) {
  for (const what of ['png', 'side-by-side', 'cube', 'avif', 'gain-map']) {
    const q = new URLSearchParams(query);
    q.set('what', what);
    $('download-' + what).href = '/api/download?' + q.toString();
  }
}

function showHdr(query) {
  const hdrScreen = window.matchMedia && window.matchMedia('(dynamic-range: high)').matches;
  $('hdr-figure').hidden = !hdrScreen;
  if (hdrScreen) {
    const q = new URLSearchParams(query);
    q.delete('size');
    $('hdr').src = '/api/hdr?' + q.toString();
  }
}

function showFigures(data) {
  const body = $('figures').tBodies[0];
  body.textContent = '';
  const row = (name, value) => {
    const tr = document.createElement('tr');
    tr.dataset.field = name;
    const th = document.createElement('th');
    th.textContent = name;
    const td = document.createElement('td');
    td.textContent = value;
    tr.append(th, td);
    body.append(tr);
  };
  for (const f of data.figures) row(f.name, f.value);
  const recalculated = data.figures.find((f) => f.name === 'recalculated');
  row('caps', recalculated && recalculated.value === '0' ? 'none (no recalculation in this frame)'
    : data.limits.length === 0 ? 'none'
      : data.limits.map((l) => l.name + ' (' + Number(l.ratio).toPrecision(4) + ')').join(', '));
}

async function render(retry = true) {
  const query = settingsQuery();
  if (!query.has('source')) return;
  if (running) running.abort();
  const controller = new AbortController();
  running = controller;
  const mine = ++seq;
  query.set('client', client);
  query.set('seq', String(mine));
  document.body.dataset.state = 'busy';
  try {
    const response = await fetch('/api/render?' + query.toString(), { signal: controller.signal });
    if (response.status === 409) return;  // a newer request is on its way
    if (!response.ok) {
      say((await response.text()).trim());
      if (mine === seq) document.body.dataset.state = 'error';
      return;
    }
    const data = await response.json();
    if (mine !== seq) return;
    const picture = $('picture');
    if (data.image) {
      picture.src = data.image;
      try {
        await picture.decode();
      } catch (error) {
        // Busy pages can push a picture off the server's shelf before it is
        // fetched: render once more, unless a newer change has come.
        if (mine === seq && retry) render(false);
        if (!retry) {
          say('the picture could not be shown: ' + error.message);
          document.body.dataset.state = 'error';
        }
        return;
      }
    } else {
      picture.removeAttribute('src');
    }
    if (mine !== seq) return;
    $('curve').innerHTML = data.curve;
    $('plot').hidden = !data.plot;
    $('plot').innerHTML = data.plot || '';
    showFigures(data);
    if (currentSource() && currentSource().kind !== 'picture') $('frame').max = String(Math.max(0, data.frames - 1));
    const plain = new URLSearchParams(query);
    plain.delete('client');
    plain.delete('seq');
    updateDownloads(plain);
    showHdr(plain);
    picture.dataset.query = plain.toString();
    picture.dataset.seq = String(mine);
    say('');
    document.body.dataset.state = 'ready';
  } catch (error) {
    if (error.name !== 'AbortError') {
      say('the server did not answer: ' + error.message);
      document.body.dataset.state = 'error';
    }
  } finally {
    if (running === controller) running = null;
  }
}

// An upload's name comes back as the page sent it, percent-encoded.
function shownName(source) {
  if (source.origin !== 'upload') return source.name;
  try {
    return decodeURIComponent(source.name);
  } catch {
    return source.name;
  }
}

async function loadSources(select) {
  const response = await fetch('/api/sources');
  const data = await response.json();
  sources = data.sources;
  maxUploadBytes = data.maxUploadBytes;
  const menu = $('source');
  const keep = select !== undefined ? String(select) : menu.value;
  menu.textContent = '';
  for (const s of sources) {
    const option = document.createElement('option');
    option.value = String(s.source);
    option.textContent = shownName(s) + (s.origin === 'sample' ? ' (sample)' : s.origin === 'upload' ? ' (upload)' : '');
    menu.append(option);
  }
  if (keep !== '' && sources[Number(keep)]) menu.value = keep;
  await sourceChanged();
}

async function sourceChanged() {
  const source = currentSource();
  // A recording brings its own settings; a clip takes the controls', with
  // status 3 at first, as the video command does.
  const frames = source && source.kind !== 'picture';
  $('frame-row').hidden = !frames;
  $('settings').disabled = !!(source && source.kind === 'recording');
  if (frames) {
    $('frame').value = '0';
    $('frame-value').textContent = '0';
  }
  if (source && source.kind === 'clip' && !source.seen) {
    source.seen = true;
    $('status').value = '3';
  }
  await render();
}

async function upload(file) {
  if (!file) return;
  if (maxUploadBytes && file.size > maxUploadBytes) {
    say(file.name + ': ' + file.size + ' bytes; at most ' + maxUploadBytes + ' are taken');
    return;
  }
  say('uploading ' + file.name + ' ...');
  const response = await fetch('/api/upload', {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', 'X-File-Name': encodeURIComponent(file.name) },
    body: file,
  });
  if (!response.ok) {
    say(file.name + ': ' + (await response.text()).trim());
    return;
  }
  const data = await response.json();
  say('');
  await loadSources(data.source);
}

function wire() {
  $('ratio').addEventListener('input', () => { $('ratio-number').value = $('ratio').value; render(); });
  $('ratio-number').addEventListener('change', () => { $('ratio').value = $('ratio-number').value; render(); });
  for (const id of settingIds) $(id).addEventListener('change', () => render());
  $('full').addEventListener('change', () => render());
  $('source').addEventListener('change', sourceChanged);
  $('frame').addEventListener('input', () => { $('frame-value').textContent = $('frame').value; render(); });
  $('file').addEventListener('change', () => upload($('file').files[0]));
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    upload(e.dataTransfer.files[0]);
  });
}

wire();
loadSources().catch((error) => say('cannot list the pictures: ' + error.message));
