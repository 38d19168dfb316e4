// The explore page in Debian's Chromium, headless: start `lumivex explore`
// on a sample picture, move the ratio slider, wait for the picture, and
// check it against `lumivex preview` (same options, same size, decoded) and
// the figures against `lumivex replay`'s line for the same frame. The page
// before and after is kept as screenshots, which must differ where the
// picture is.
//
//   node explore_page_test.mjs LUMIVEX PICTURE OUT_DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no chromium on PATH, unless
// CI is set).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

const [lumivexArg, pictureArg, outDir] = process.argv.slice(2);
const lumivex = lumivexArg && path.resolve(lumivexArg), picture = pictureArg && path.resolve(pictureArg);
if (!lumivex || !picture || !outDir) {
  console.error('usage: node explore_page_test.mjs LUMIVEX PICTURE OUT_DIR');
  process.exit(2);
}

let failures = 0;
function check(ok, what) {
  if (ok) {
    console.log('ok: ' + what);
  } else {
    console.log('FAILED: ' + what);
    failures += 1;
  }
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

if (!fs.existsSync(picture)) {
  console.log(picture + ': no such sample picture (bash scripts/install-deps.sh unpacks them)');
  process.exit(process.env.CI ? 1 : 77);
}
const chromium = onPath('chromium');
if (!chromium) {
  console.log('no chromium on PATH (Debian: apt-get install chromium)');
  process.exit(process.env.CI ? 1 : 77);
}

fs.mkdirSync(outDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivex-page-test-'));
const profile = path.join(work, 'profile');
fs.mkdirSync(profile);

// The server, on any free port; its first line names the address.
const server = spawn(lumivex, ['explore', '--port', '0', picture], { stdio: ['ignore', 'pipe', 'inherit'] });
const serverExit = new Promise((resolve) => server.on('exit', (code, signal) => resolve({ code, signal })));
const url = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
    if (m) resolve(m[0]);
  });
  server.on('exit', () => reject(new Error('explore ended before it listened: ' + text)));
  setTimeout(() => reject(new Error('explore printed no address')), 20000);
});
console.log('explore: ' + url);

const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: [
    ...(root ? ['--no-sandbox'] : []),
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    '--disable-dev-shm-usage',
    '--user-data-dir=' + profile,
  ],
});

function run(args) {
  const result = spawnSync(lumivex, args, { cwd: work, encoding: 'utf8' });
  if (result.status !== 0) throw new Error('lumivex ' + args.join(' ') + ' failed: ' + result.stderr);
  return result.stdout;
}

function decodedPng(bytes) {
  return PNG.sync.read(bytes);
}

// Pixels of two screenshots that differ inside a rectangle (CSS px = screenshot px here).
function differingPixels(a, b, rect) {
  let count = 0;
  for (let y = Math.floor(rect.y); y < Math.floor(rect.y + rect.height); y += 1) {
    for (let x = Math.floor(rect.x); x < Math.floor(rect.x + rect.width); x += 1) {
      const k = (y * a.width + x) * 4;
      if (a.data[k] !== b.data[k] || a.data[k + 1] !== b.data[k + 1] || a.data[k + 2] !== b.data[k + 2]) count += 1;
    }
  }
  return count;
}

const previewOption = {
  ratio: '--ratio', mode: '--mode', status: '--status', zoom: '--zoom', videoMaxRatio: '--video-max-ratio',
  capLevel: '--cap-level', scene: '--scene', raiseBaseline: '--raise-baseline', inGamut: '--in-gamut',
  outGamut: '--out-gamut', flag: '--flag',
};

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 1300 });
  page.on('console', (message) => console.log('page: ' + message.text()));
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-state=ready]', { timeout: 60000 });
  const chosen = await page.$eval('#source', (s) => s.options[s.selectedIndex].textContent);
  check(chosen === path.basename(picture), 'the page opens on the picture given (' + chosen + ')');
  const before = path.join(outDir, 'explore-before.png');
  await page.screenshot({ path: before });
  const firstSeq = Number(await page.$eval('#picture', (img) => img.dataset.seq));

  // Forty steps of 0.005 down from 0.5, each an input event of its own.
  await page.focus('#ratio');
  for (let k = 0; k < 40; k += 1) await page.keyboard.press('ArrowLeft');
  const ratio = await page.$eval('#ratio', (r) => r.value);
  check(ratio === '0.3', 'the slider went to 0.3 (' + ratio + ')');
  await page.waitForFunction(
    (seq) => document.body.dataset.state === 'ready' &&
      Number(document.getElementById('picture').dataset.seq) > seq &&
      new URLSearchParams(document.getElementById('picture').dataset.query).get('ratio') === '0.3',
    { timeout: 60000 }, firstSeq);
  const after = path.join(outDir, 'explore-after.png');
  await page.screenshot({ path: after });

  // The picture shown, against preview with the same options at the same size.
  const shown = await page.$eval('#picture', (img) => ({ src: img.src, query: img.dataset.query }));
  const query = new URLSearchParams(shown.query);
  const options = [];
  for (const [name, value] of query) if (previewOption[name]) options.push(previewOption[name], value);
  const fit = String(await page.evaluate(async () => (await (await fetch('/api/sources')).json()).interactionSide));
  run(['preview', picture, ...options, '--fit', fit, '--out', path.join(work, 'p')]);
  const fetched = await fetch(shown.src);
  check(fetched.ok, 'the picture shown can be fetched again (' + shown.src + ')');
  const pagePicture = decodedPng(Buffer.from(await fetched.arrayBuffer()));
  const previewPicture = decodedPng(fs.readFileSync(path.join(work, 'p.side-by-side.png')));
  check(pagePicture.width === previewPicture.width && pagePicture.height === previewPicture.height,
    'the picture is preview\'s size (' + pagePicture.width + 'x' + pagePicture.height + ')');
  check(Buffer.compare(pagePicture.data, previewPicture.data) === 0,
    'the picture equals preview --fit ' + fit + ' ' + options.join(' ') + ', decoded, byte for byte');

  // The figures, against replay's line for the same frame.
  const frame = { time: 1000000, histogram: picture };
  for (const [name, value] of query) {
    if (name === 'mode') frame.mode = value;
    else if (previewOption[name]) frame[name] = Number(value);
  }
  fs.writeFileSync(path.join(work, 'frame.jsonl'), JSON.stringify(frame) + '\n');
  const [header, line] = run(['replay', path.join(work, 'frame.jsonl')]).trim().split('\n');
  const figures = await page.$$eval('#figures tr', (rows) =>
    Object.fromEntries(rows.map((r) => [r.dataset.field, r.querySelector('td').textContent])));
  const names = header.split(','), values = line.split(',');
  const mismatched = names.filter((name, k) => figures[name] !== values[k]);
  check(mismatched.length === 0, 'the figures equal replay\'s line ' + line +
    (mismatched.length ? ' (differ: ' + mismatched.map((n) => n + ' ' + figures[n]).join(', ') + ')' : ''));
  check(figures.baseScale !== undefined && figures.caps !== undefined, 'baseScale and the caps are shown');

  // The screenshots differ where the picture is.
  const rect = await page.$eval('#picture', (img) => {
    const r = img.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const changed = differingPixels(decodedPng(fs.readFileSync(before)), decodedPng(fs.readFileSync(after)), rect);
  check(changed > 0.05 * rect.width * rect.height,
    'the screenshots differ in ' + changed + ' of ' + Math.round(rect.width * rect.height) + ' pixels of the picture');
  console.log('screenshots: ' + before + ' ' + after);

  // Uploads through the page's file button: a text file is refused with a
  // message on the page, a picture joins the list and is shown.
  const notPicture = path.join(work, 'notes.png');
  fs.writeFileSync(notPicture, 'not a picture at all\n');
  await (await page.$('#file')).uploadFile(notPicture);
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('notes.png'),
    { timeout: 30000 });
  const refusal = await page.$eval('#message', (m) => m.textContent);
  check(refusal === 'notes.png: only PNG and JPEG pictures are taken',
    'a text file dropped in is refused on the page (' + refusal + ')');
  const copy = path.join(work, 'copy of ' + path.basename(picture));
  fs.copyFileSync(picture, copy);
  const shownBefore = Number(await page.$eval('#picture', (img) => img.dataset.seq));
  await (await page.$('#file')).uploadFile(copy);
  await page.waitForFunction(
    (seq) => document.body.dataset.state === 'ready' && Number(document.getElementById('picture').dataset.seq) > seq,
    { timeout: 60000 }, shownBefore);
  const uploaded = await page.$eval('#source', (s) => s.options[s.selectedIndex].textContent);
  check(uploaded === path.basename(copy) + ' (upload)', 'an uploaded picture is listed and shown (' + uploaded + ')');
} catch (error) {
  console.log('FAILED: ' + (error.stack || error));
  failures += 1;
} finally {
  await browser.close();
  server.kill('SIGINT');
  const ended = await serverExit;
  check(ended.code === 0, 'explore ended cleanly on SIGINT (' + JSON.stringify(ended) + ')');
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
