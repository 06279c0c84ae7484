// The browser page under test: Debian's Chromium driven by playwright-core, the built folder served
// from this process, each test in a fresh browser context.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const site = process.env.VORK_WEB_SITE || path.join(root, 'build/web/ui/web/site');
const modules = process.env.VORK_WEB_NODE_MODULES || path.join(root, 'build/web/ui/web/node/node_modules');
const {chromium} = require(path.join(modules, 'playwright-core'));

const TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.png': 'image/png', '.bmp': 'image/bmp', '.woff2': 'font/woff2',
    '.mid': 'audio/midi', '.sf2': 'application/octet-stream', '.md': 'text/markdown',
    '.webmanifest': 'application/manifest+json',
};

const hookedDir = path.join(path.dirname(site), 'hooked');

// The folder as python3 -m http.server would serve it; `hooked` serves the tests' copy of the
// program, which can set up a race's state, in place of the page's own.
// Every request's path and time of arrival is kept in `asked`; `folder` serves another copy of the
// site. `head` is put first in the page's head, before any of its scripts (the console hook of an
// engine whose driver has no log).
function serve({hooked = false, folder = site, head = ''} = {}) {
    const asked = [];
    return new Promise((resolve) => {
        const server = http.createServer((request, response) => {
            const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
            asked.push({name, at: Date.now()});
            const program = hooked && ['/vork-race.js', '/vork-race.wasm'].includes(name);
            const file = path.join(program ? hookedDir : folder, name.endsWith('/') ? `${name}index.html` : name);
            fs.readFile(file, (error, data) => {
                if (error || !(file.startsWith(folder) || file.startsWith(hookedDir))) {
                    response.writeHead(404).end();
                    return;
                }
                response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
                response.end(head && file.endsWith('index.html') ? data.toString().replace('<head>', `<head>${head}`) : data);
            });
        });
        server.listen(0, '127.0.0.1', () => resolve({server, asked, url: `http://127.0.0.1:${server.address().port}/`}));
    });
}

function chromiumPath() {
    if (process.env.VORK_CHROMIUM) return process.env.VORK_CHROMIUM;
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            if (fs.existsSync(candidate)) return candidate;
        }
    }
    throw new Error('no chromium on the PATH: install Debian\'s chromium package');
}

async function launch() {
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync',
        // A hidden or busy headless page keeps its timers at the page's pace.
        '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
    const browser = await chromium.launch({executablePath: chromiumPath(), headless: true,
        args: process.getuid && process.getuid() === 0 ? [...args, '--no-sandbox'] : args});
    // The page's service worker would answer the requests a test routes from its own cache:
    // blocked in every context but those of the tests that ask for it (serviceWorkers: 'allow').
    const newContext = browser.newContext.bind(browser);
    browser.newContext = (options = {}) => newContext({serviceWorkers: 'block', ...options});
    return browser;
}
// What Playwright itself says in the page when it blocks the registration.
const BLOCKED = 'warning: Service Worker registration blocked by Playwright';

// Taps the page's audio graph from outside: whatever the page connects to its context's
// destination goes through an analyser the test reads (window.vorkTestTap).
function tapAudio() {
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (target, ...rest) {
        if (target instanceof AudioDestinationNode) {
            const tap = this.context.createAnalyser();
            tap.fftSize = 2048;
            window.vorkTestTap = tap;
            connect.call(this, tap);
            return connect.call(tap, target, ...rest);
        }
        return connect.call(this, target, ...rest);
    };
}

// A page of the game with the console watched and its audio tapped. On the tests' copy of the
// program (serve({hooked: true})) the music's commands are recorded in window.vorkCommandLog.
async function open(browser, url, options = {}) {
    const context = await browser.newContext({viewport: {width: 800, height: 600}, ...options.context});
    const page = await context.newPage();
    const consoleLines = [];
    page.on('console', (message) => {
        const line = `${message.type()}: ${message.text()}`;
        if (line !== BLOCKED) consoleLines.push({line, url: message.location().url});
    });
    page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
    await page.addInitScript(tapAudio);
    if (options.route) await options.route(page);
    await page.goto(url);
    await page.waitForSelector('[data-window=Form1].shown', {timeout: 30000});
    // The window is shown without waiting for the page's face, which swaps in as it comes.
    await page.evaluate(() => document.fonts.ready);
    return {page, context, consoleLines};
}

// The race window's client area as drawn against the Qt front end's first frame (a PNG), pixel
// for pixel, the text aside: it stands only in the labels' boxes (with a margin, as the headings
// fit their text), and its face may differ.
async function compareWithQt(page, reference) {
    const shot = (await page.locator('[data-window=Form1] .client').screenshot()).toString('base64');
    const ref = fs.readFileSync(reference).toString('base64');
    return page.evaluate(async ({shot, ref}) => {
        async function pixels(base64) {
            const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
            const canvas = new OffscreenCanvas(image.width, image.height);
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            return {width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data};
        }
        const a = await pixels(shot);
        const b = await pixels(ref);
        const boxes = [...document.querySelectorAll('[data-window=Form1] .label')].map((e) => ({
            left: e.offsetLeft - 2, top: e.offsetTop - 2, right: e.offsetLeft + e.offsetWidth + 8,
            bottom: e.offsetTop + e.offsetHeight + 2}));
        const text = (x, y) => boxes.some((r) => x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        let compared = 0;
        const differing = [];
        for (let y = 0; y < a.height; y++) {
            for (let x = 0; x < a.width; x++) {
                if (text(x, y)) continue;
                compared++;
                const i = (y * a.width + x) * 4;
                if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) {
                    if (differing.length < 5) differing.push(`(${x},${y}) page ${a.data.slice(i, i + 3)} Qt ${b.data.slice(i, i + 3)}`);
                    else differing.push(null);
                }
            }
        }
        return {size: [a.width, a.height], refSize: [b.width, b.height], compared, differing: differing.length,
            first: differing.filter(Boolean)};
    }, {shot, ref});
}

module.exports = {serve, launch, open, tapAudio, compareWithQt, site};
