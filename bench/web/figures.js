#!/usr/bin/env node
// Prints the browser page's figures beside a floor page that draws the same race window from a
// hand-written canvas script: what the page loads, the time from navigation to its first painted
// race frame, and the renderer's CPU over 10 s of racing. Figures, not checks: nothing here fails
// on a number. Run after `cmake --build --preset web`: node bench/web/figures.js
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {launch, tapAudio, site} = require('../../tests/web/harness');

const RUNS = Number(process.env.VORK_BENCH_RUNS || 5);

function serve() {
    const roots = {'/game/': site, '/floor/': __dirname};
    return new Promise((resolve) => {
        const server = http.createServer((request, response) => {
            const url = decodeURIComponent(new URL(request.url, 'http://x').pathname);
            const prefix = Object.keys(roots).find((p) => url.startsWith(p));
            let file = prefix && path.join(roots[prefix], url.slice(prefix.length) || 'index.html');
            if (prefix === '/floor/' && /\.bmp$/.test(url)) file = path.join(site, path.basename(url));
            if (prefix === '/floor/' && url === '/floor/') file = path.join(__dirname, 'floor.html');
            fs.readFile(file || '', (error, data) => {
                if (error) return response.writeHead(404).end();
                const type = file.endsWith('.wasm') ? 'application/wasm' : file.endsWith('.js') ? 'text/javascript'
                    : file.endsWith('.html') ? 'text/html; charset=utf-8' : 'application/octet-stream';
                response.writeHead(200, {'Content-Type': type}).end(data);
            });
        });
        server.listen(0, '127.0.0.1', () => resolve({server, base: `http://127.0.0.1:${server.address().port}`}));
    });
}

// The game's first frame seen from outside the page: the frame after the race window is shown
// (the floor page marks its own).
function watchFirstFrame() {
    new MutationObserver((changes, watch) => {
        if (!document.querySelector('[data-window=Form1].shown')) return;
        watch.disconnect();
        requestAnimationFrame(() => { window.vorkFirstFrameAt = performance.now(); });
    }).observe(document, {subtree: true, childList: true, attributes: true, attributeFilter: ['class']});
}

async function rendererCpu(cdp) {
    const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
    return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
}

async function measure(browser, url, {weighWhile = 6000, cpuFor = 0} = {}) {
    const context = await browser.newContext({viewport: {width: 800, height: 600}});
    const page = await context.newPage();
    let bytes = 0, files = 0;
    page.on('requestfinished', async (request) => {
        const sizes = await request.sizes().catch(() => null);
        if (sizes) { bytes += sizes.responseBodySize; files += 1; }
    });
    await page.addInitScript(watchFirstFrame);
    await page.goto(url);
    await page.waitForFunction(() => window.vorkFirstFrameAt !== undefined, null, {timeout: 30000});
    const firstFrame = await page.evaluate(() => window.vorkFirstFrameAt);
    await page.keyboard.type('5'); // the game's music may start
    await page.waitForTimeout(weighWhile);
    let cpu = null;
    if (cpuFor) {
        const cdp = await browser.newBrowserCDPSession();
        const start = await rendererCpu(cdp);
        await page.waitForTimeout(cpuFor);
        cpu = (await rendererCpu(cdp)) - start;
        await cdp.detach();
    }
    await context.close();
    return {bytes, files, firstFrame, cpu};
}

// From the first key to the first samples the synth gives out, read by a tap on the page's audio
// graph. The page makes its audio graph and synth at that key, from files it fetched behind the
// race: the figure holds their start.
async function keyToSound(browser, url) {
    const context = await browser.newContext({viewport: {width: 800, height: 600}});
    const page = await context.newPage();
    await page.addInitScript(tapAudio);
    await page.goto(url);
    await page.waitForFunction(() => performance.getEntriesByType('resource')
        .some((e) => e.name.endsWith('/music.sf2') && e.responseEnd > 0), null, {timeout: 30000});
    await page.waitForTimeout(2500); // the synth's files in
    const heard = page.evaluate(() => new Promise((resolve) => {
        const level = () => {
            if (!window.vorkTestTap) return 0;
            const samples = new Float32Array(window.vorkTestTap.fftSize);
            window.vorkTestTap.getFloatTimeDomainData(samples);
            return samples.reduce((peak, s) => Math.max(peak, Math.abs(s)), 0);
        };
        let pressed = null;
        document.addEventListener('keydown', () => { pressed = performance.now(); }, {capture: true, once: true});
        const poll = setInterval(() => {
            if (pressed !== null && level() > 0.001) {
                clearInterval(poll);
                resolve(performance.now() - pressed);
            }
        }, 1);
    }));
    await page.waitForTimeout(100);
    await page.keyboard.type('5');
    const ms = await heard;
    await context.close();
    return ms;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
    const {server, base} = await serve();
    const browser = await launch();
    const game = [], floor = [];
    for (let i = 0; i < RUNS; i++) { // in turns, so that the machine's load falls on both alike
        game.push(await measure(browser, `${base}/game/`));
        floor.push(await measure(browser, `${base}/floor/`));
    }
    const gameCpu = await measure(browser, `${base}/game/`, {weighWhile: 1000, cpuFor: 10000});
    const floorCpu = await measure(browser, `${base}/floor/`, {weighWhile: 1000, cpuFor: 10000});
    const sound = [];
    for (let i = 0; i < RUNS; i++) sound.push(await keyToSound(browser, `${base}/game/`));
    await browser.close();
    server.close();
    const kb = (b) => `${(b / 1024).toFixed(0)} KiB`;
    const g = game[0], f = floor[0];
    console.log(`page weight:  game ${kb(g.bytes)} in ${g.files} files, floor ${kb(f.bytes)} in ${f.files} files, ratio ${(g.bytes / f.bytes).toFixed(1)}`);
    const gf = median(game.map((r) => r.firstFrame)), ff = median(floor.map((r) => r.firstFrame));
    console.log(`navigation to the first painted race frame (median of ${RUNS}): game ${gf.toFixed(0)} ms, floor ${ff.toFixed(0)} ms, ratio ${(gf / ff).toFixed(2)}`);
    console.log(`first key to the synth's first samples (median of ${RUNS}): ${median(sound).toFixed(1)} ms, a tick being 15.6 ms`);
    console.log(`renderer CPU over 10 s of racing: game ${gameCpu.cpu.toFixed(2)} s, floor ${floorCpu.cpu.toFixed(2)} s, ratio ${(gameCpu.cpu / floorCpu.cpu).toFixed(2)}`);
})();
