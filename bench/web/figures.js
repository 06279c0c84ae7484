#!/usr/bin/env node
// Prints the browser page's figures beside a floor page that draws the same race window from a
// hand-written canvas script, both measured in the same run: what the page loads, the time from
// navigation to its first painted race frame (plain, on a slow network, with the processor
// slowed), the bytes that arrive before that frame (raw and as a static host serves them
// compressed), and the renderer's CPU while racing. Figures, not checks: nothing here fails on a
// number. Run after `cmake --build --preset web`: node bench/web/figures.js
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const {launch, tapAudio, site} = require('../../tests/web/harness');

const RUNS = Number(process.env.VORK_BENCH_RUNS || 5);
// The slow network: 1.6 Mbps down, 750 kbps up, 150 ms round trip (DevTools' "Fast 3G").
const SLOW_NETWORK = {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8};
const CPU_SLOWDOWN = 4;

// The file a request of either page reads: the game's site under /game/, the floor page and the
// game's car pictures under /floor/.
function fileOf(url) {
    if (url.startsWith('/game/')) return path.join(site, url.slice('/game/'.length) || 'index.html');
    if (url.startsWith('/floor/')) {
        return /\.bmp$/.test(url) ? path.join(site, path.basename(url)) : path.join(__dirname, 'floor.html');
    }
    return null;
}

function serve() {
    return new Promise((resolve) => {
        const server = http.createServer((request, response) => {
            const file = fileOf(decodeURIComponent(new URL(request.url, 'http://x').pathname));
            fs.readFile(file || '', (error, data) => {
                if (error) return response.writeHead(404).end();
                const type = file.endsWith('.wasm') ? 'application/wasm' : file.endsWith('.js') ? 'text/javascript'
                    : file.endsWith('.html') ? 'text/html; charset=utf-8' : file.endsWith('.css') ? 'text/css'
                        : 'application/octet-stream';
                // As a static host that keeps the build's compressed copies serves them, where the
                // browser takes brotli: the game's copies as written, the floor's made here.
                const headers = {'Content-Type': type};
                if (/\bbr\b/.test(request.headers['accept-encoding'] || '') && !file.endsWith('.woff2')) {
                    headers['Content-Encoding'] = 'br';
                    data = fs.existsSync(`${file}.br`) ? fs.readFileSync(`${file}.br`) : zlib.brotliCompressSync(data);
                }
                response.writeHead(200, headers).end(data);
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

// The renderer processes' CPU time from the DevTools protocol; on Linux also their audio
// threads' (the synth's worklet and the audio output), read from /proc.
async function rendererCpu(cdp) {
    const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
    const renderers = processInfo.filter((p) => p.type === 'renderer');
    let audio = 0;
    for (const {id} of renderers) {
        let threads = [];
        try { threads = fs.readdirSync(`/proc/${id}/task`); } catch (e) { continue; }
        for (const tid of threads) {
            try {
                if (!/Audio/.test(fs.readFileSync(`/proc/${id}/task/${tid}/comm`, 'utf8'))) continue;
                const stat = fs.readFileSync(`/proc/${id}/task/${tid}/stat`, 'utf8');
                const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
                audio += (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in ticks
            } catch (e) {
                // The thread ended meanwhile.
            }
        }
    }
    return {total: renderers.reduce((sum, p) => sum + p.cpuTime, 0), audio};
}

// One load of a page: the first frame's time, the files that had arrived by then (from the
// page's own resource timing), and, on request, what it loads over a while and the renderer's
// CPU over a stretch of racing.
async function measure(browser, url, {network = null, cpuSlowdown = 1, weighWhile = 0, key = true, cpuFor = 0} = {}) {
    const context = await browser.newContext({viewport: {width: 800, height: 600}});
    const page = await context.newPage();
    let bytes = 0, files = 0;
    page.on('requestfinished', async (request) => {
        const sizes = await request.sizes().catch(() => null);
        if (sizes) { bytes += sizes.responseBodySize; files += 1; }
    });
    const cdp = await context.newCDPSession(page);
    if (network) {
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions', network);
    }
    if (cpuSlowdown !== 1) await cdp.send('Emulation.setCPUThrottlingRate', {rate: cpuSlowdown});
    await page.addInitScript(watchFirstFrame);
    await page.goto(url);
    await page.waitForFunction(() => window.vorkFirstFrameAt !== undefined, null, {timeout: 60000, polling: 50});
    const {firstFrame, before} = await page.evaluate(() => ({
        firstFrame: window.vorkFirstFrameAt,
        before: [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
            .filter((e) => e.responseEnd > 0 && e.responseEnd <= window.vorkFirstFrameAt && !e.name.startsWith('data:'))
            .map((e) => new URL(e.name).pathname),
    }));
    const result = {firstFrame, before};
    if (weighWhile) {
        await page.keyboard.type('5'); // the game's music may start
        await page.waitForTimeout(weighWhile);
        Object.assign(result, {bytes, files});
    }
    if (cpuFor) {
        await page.waitForTimeout(1000);
        if (key) await page.keyboard.type('5');
        await page.waitForTimeout(1000);
        const browserCdp = await browser.newBrowserCDPSession();
        const start = await rendererCpu(browserCdp);
        await page.waitForTimeout(cpuFor);
        const end = await rendererCpu(browserCdp);
        result.cpu = end.total - start.total;
        result.audio = end.audio - start.audio;
        await browserCdp.detach();
    }
    await context.close();
    return result;
}

// The bytes of the files that had arrived by the first frame: raw, and as a static host serves
// its precompressed copies (gzip -9, brotli at its best).
function weigh(pathnames) {
    const sum = {raw: 0, gzip: 0, brotli: 0, files: 0};
    for (const name of new Set(pathnames)) {
        const file = fileOf(name);
        if (!file || !fs.existsSync(file)) continue;
        const data = fs.readFileSync(file);
        sum.files += 1;
        sum.raw += data.length;
        sum.gzip += zlib.gzipSync(data, {level: 9}).length;
        sum.brotli += zlib.brotliCompressSync(data, {params: {
            [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
            [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length}}).length;
    }
    return sum;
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

// The game and the floor measured in turns, so that the machine's load falls on both alike.
async function inTurns(browser, base, runs, options) {
    const game = [], floor = [];
    for (let i = 0; i < runs; i++) {
        game.push(await measure(browser, `${base}/game/`, options));
        floor.push(await measure(browser, `${base}/floor/`, options));
    }
    return {game, floor};
}

const files = (n) => `${n} file${n === 1 ? '' : 's'}`;
const load = () => require('node:os').loadavg().map((l) => l.toFixed(1)).join(' ');

(async () => {
    const began = new Date();
    const loadBefore = load();
    const {server, base} = await serve();
    const browser = await launch();
    const rows = [];
    const kb = (b) => `${(b / 1024).toFixed(0)} KiB`;
    const ratio = (g, f) => `${(g / f).toFixed(2)} ×`;
    const row = (figure, game, floor, result, goal = '') => rows.push({figure, game, floor, result, goal});

    const weight = await inTurns(browser, base, 1, {weighWhile: 6000});
    const gw = weight.game[0], fw = weight.floor[0];
    row('page weight, up to 6 s after the first frame and a key', `${kb(gw.bytes)} in ${files(gw.files)}`,
        `${kb(fw.bytes)} in ${files(fw.files)}`, `${(gw.bytes / fw.bytes).toFixed(0)} ×`);

    const firstFrames = async (what, runs, options, goal) => {
        const {game, floor} = await inTurns(browser, base, runs, options);
        const g = median(game.map((r) => r.firstFrame)), f = median(floor.map((r) => r.firstFrame));
        row(`navigation to the first painted race frame${what} (median of ${runs})`, `${g.toFixed(0)} ms`,
            `${f.toFixed(0)} ms`, ratio(g, f), goal);
        return {game, floor};
    };
    const plain = await firstFrames('', RUNS, {}, '≤ 1.5 ×');
    await firstFrames(`, processor slowed ${CPU_SLOWDOWN} ×`, RUNS, {cpuSlowdown: CPU_SLOWDOWN}, '≤ 1.5 ×');
    await firstFrames(', on a slow network (1.6 Mbps, 150 ms)', Math.min(RUNS, 3), {network: SLOW_NETWORK}, '≤ 2 ×');

    // What had arrived by the first frame, from the plain runs' first.
    const gb = weigh(plain.game[0].before), fb = weigh(plain.floor[0].before);
    for (const [how, key] of [['raw', 'raw'], ['served with gzip', 'gzip'], ['served with brotli', 'brotli']]) {
        row(`bytes before the first frame, ${how}`, `${kb(gb[key])} in ${files(gb.files)}`,
            `${kb(fb[key])} in ${files(fb.files)}`, `${(gb[key] / fb[key]).toFixed(1)} ×`);
    }

    const cpuRuns = Math.min(RUNS, 3);
    for (const [what, key] of [[', racing before any key: no music', false], [', racing with the music', true]]) {
        const {game, floor} = await inTurns(browser, base, cpuRuns, {cpuFor: 10000, key});
        const g = median(game.map((r) => r.cpu)), f = median(floor.map((r) => r.cpu));
        const audio = median(game.map((r) => r.audio));
        row(`renderer CPU over 10 s${what} (median of ${cpuRuns})`,
            `${g.toFixed(2)} s${key ? ` (audio threads ${audio.toFixed(2)} s)` : ''}`, `${f.toFixed(2)} s`,
            ratio(g, f), '≤ 1.1 ×');
    }

    const sound = [];
    for (let i = 0; i < RUNS; i++) sound.push(await keyToSound(browser, `${base}/game/`));
    row(`first key to the synth's first samples (median of ${RUNS})`, `${median(sound).toFixed(1)} ms`, '—',
        'a tick is 15.6 ms');
    await browser.close();
    server.close();

    console.log(`Measured ${began.toISOString().slice(0, 16).replace('T', ' ')} UTC on ${require('node:os').cpus().length} cores, ` +
        `load average ${loadBefore} at the start, ${load()} at the end\n`);
    console.log('| figure | game | floor | ratio | goal |');
    console.log('|---|---|---|---|---|');
    for (const r of rows) console.log(`| ${r.figure} | ${r.game} | ${r.floor} | ${r.result} | ${r.goal || '—'} |`);
    const names = [...new Set(plain.game[0].before)].map((p) => (p.endsWith('/') ? 'index.html' : path.basename(p)));
    console.log(`\nbefore the first frame, the game's files: ${names.join(', ')}`);
})();
