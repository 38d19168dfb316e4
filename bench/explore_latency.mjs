// Slider change to new picture on the explore page: `count` changes of the
// ratio slider, each waited for (the picture decoded and the page ready),
// timed in the page from the input event. Prints the median, the 90th
// percentile and the largest, in milliseconds. Run by explore-latency.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import puppeteer from 'puppeteer-core';

const [lumivex, picture, countText] = process.argv.slice(2);
const count = Number(countText || 30);
const chromium = (process.env.PATH || '').split(path.delimiter).map((d) => path.join(d, 'chromium'))
  .find((p) => fs.existsSync(p));
if (!chromium) throw new Error('no chromium on PATH');
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivex-latency-'));

const server = spawn(lumivex, ['explore', '--no-samples', '--port', '0', picture], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
    if (m) resolve(m[0]);
  });
});
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: [...(root ? ['--no-sandbox'] : []), '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic', '--disable-dev-shm-usage', '--user-data-dir=' + profile],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 1300 });
  await page.goto(url);
  await page.waitForSelector('body[data-state=ready]', { timeout: 120000 });
  const times = await page.evaluate(async (n) => {
    const slider = document.getElementById('ratio');
    const img = document.getElementById('picture');
    const out = [];
    for (let k = 0; k < n; k += 1) {
      const before = img.dataset.seq;
      const shown = new Promise((resolve) => {
        const watch = new MutationObserver(() => {
          if (img.dataset.seq !== before && document.body.dataset.state === 'ready') {
            watch.disconnect();
            resolve();
          }
        });
        watch.observe(document.body, { attributes: true, subtree: true });
      });
      const start = performance.now();
      slider.value = String((0.3 + 0.005 * (k % 40)).toFixed(3));
      slider.dispatchEvent(new Event('input'));
      await shown;
      out.push(performance.now() - start);
    }
    return out;
  }, count);
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  const size = await page.$eval('#picture', (img) => img.naturalWidth + 'x' + img.naturalHeight);
  console.log(`explore latency, slider change to new picture (12 MP photo shown at ${size}), ${count} changes: ` +
    `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, largest ${times[times.length - 1].toFixed(1)} ms ` +
    '(goal: median under 150 ms)');
} finally {
  await browser.close();
  server.kill('SIGINT');
  fs.rmSync(profile, { recursive: true, force: true });
}
