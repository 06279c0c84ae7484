// The page's load in headless Chromium: the first frame without a chain of requests, the game
// kept by its service worker for playing offline, a new build taking over, the manifest.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const {serve, launch, tapAudio, compareWithQt, site} = require('./harness');
const {findCar} = require('./carfinder');

const ONCE = {width: 480, height: 360}; // one device pixel a design pixel
const SHOWN = '[data-window=Form1].shown';
const CLIENT = '[data-window=Form1] .client';
const PICTURES = ['/image1.bmp', '/image2.bmp', '/image3.bmp', '/image4.bmp', '/vork-race.png'];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// A server of the test's own, whose requests it counts; never holding the run open.
async function ownServer(options) {
    const own = await serve(options);
    own.server.unref();
    return own;
}
const timesAsked = (own, file) => own.asked.filter((a) => a.name === file).length;

async function until(condition, what, timeout = 20000) {
    for (const end = Date.now() + timeout; !(await condition());) {
        if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// What the page printed, its errors included.
function watchConsole(page) {
    const lines = [];
    page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
    return lines;
}

describe('the first frame', () => {
    test('its files are asked for at once, before the program has run, and each once', async () => {
        const own = await ownServer();
        const context = await browser.newContext({viewport: ONCE});
        const page = await context.newPage();
        // The program's .wasm held back until the face and the pictures have been asked for too
        // (10 s at most): a page that finds them only once its program runs asks for none meanwhile.
        const found = ['/gothic.woff2', ...PICTURES];
        let missing = null;
        await page.route('**/vork-race.wasm', async (route) => {
            await until(() => found.every((file) => timesAsked(own, file)), 'the face and the pictures', 10000)
                .catch(() => {});
            missing = found.filter((file) => !timesAsked(own, file));
            await route.continue();
        });
        await page.goto(own.url);
        await page.waitForSelector(SHOWN, {timeout: 30000});
        assert.deepEqual(missing, [], 'not yet asked for while the program\'s .wasm was held back');
        // The music comes after the first frame, f1.mid last; by then every file of the first
        // frame was asked for once, the preloaded ones too (the browser's tab asks for the icon
        // again by itself).
        await until(() => timesAsked(own, '/f1.mid'), 'the music to be asked for');
        for (const file of ['/', '/page.css', '/music.js', '/page.js', '/vork-race.js', '/vork-race.wasm',
            '/gothic.woff2', ...PICTURES.filter((p) => p !== '/vork-race.png')]) {
            assert.equal(timesAsked(own, file), 1, `${file} asked for once`);
        }
        await context.close();
    });

    test('it does not wait for the face, which swaps in when it comes', async () => {
        const context = await browser.newContext({viewport: ONCE});
        const page = await context.newPage();
        // The face held back until the window shows (20 s at most, so that a page that waits
        // for it still ends).
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        let heldWhenShown = null;
        await page.route('**/gothic.woff2', async (route) => {
            await Promise.race([held, new Promise((resolve) => setTimeout(resolve, 20000).unref())]);
            if (heldWhenShown === null) heldWhenShown = false;
            await route.continue();
        });
        // (Not waiting for the load event, which a held preload may hold back.)
        await page.goto((await ownServer()).url, {waitUntil: 'commit'});
        await page.waitForSelector(SHOWN, {timeout: 30000});
        if (heldWhenShown === null) heldWhenShown = true;
        release();
        assert.ok(heldWhenShown, 'the window showed while the face was still on its way');
        await page.evaluate(() => document.fonts.ready);
        assert.deepEqual(await page.evaluate(() => [...document.fonts].map((face) => face.status)), ['loaded'],
            'the face came in afterwards');
        await context.close();
    });

    test('the cars are in it, however late their pictures come', async () => {
        const reference = process.env.VORK_QT_FIRST_FRAME;
        assert.ok(reference && fs.existsSync(reference),
            'VORK_QT_FIRST_FRAME names the Qt first frame (tools/setup.sh test makes it with vork-qt-first-frame)');
        const context = await browser.newContext({viewport: ONCE});
        const page = await context.newPage();
        // The clock held, so that the frame is the one before the first tick; the pictures late,
        // so that a window shown before they came is seen without its cars.
        await page.clock.install();
        await page.clock.pauseAt(Date.now() + 1000);
        await page.route('**/*.bmp', async (route) => {
            await new Promise((resolve) => setTimeout(resolve, 2000));
            await route.continue();
        });
        await page.goto((await ownServer()).url);
        await page.waitForSelector(SHOWN, {timeout: 30000});
        const result = await compareWithQt(page, reference);
        assert.deepEqual(result.size, result.refSize, 'the client area is the Qt window\'s size');
        assert.equal(result.differing, 0, `pixels differ from Qt's first frame: ${result.first.join('; ')}`);
        await context.close();
    });
});

describe('offline', () => {
    // A page that has been visited once and whose service worker now controls it.
    async function visited(options = {}) {
        const own = await ownServer(options);
        const context = await browser.newContext({viewport: ONCE, serviceWorkers: 'allow'});
        const page = await context.newPage();
        const lines = watchConsole(page);
        await page.addInitScript(tapAudio);
        await page.goto(own.url);
        await page.waitForSelector(SHOWN, {timeout: 30000});
        await page.waitForFunction(() => navigator.serviceWorker.controller, null, {timeout: 30000});
        return {own, context, page, lines};
    }
    const peak = (page) => page.evaluate(() => {
        const tap = window.vorkTestTap;
        if (!tap) return 0;
        const samples = new Float32Array(tap.fftSize);
        tap.getFloatTimeDomainData(samples);
        return samples.reduce((loudest, s) => Math.max(loudest, Math.abs(s)), 0);
    });
    const clientShot = (page) => page.locator(CLIENT).screenshot();

    test('after one visit the game starts with the network gone: the first frame, a key, the race, its music', async () => {
        const {own, context, page, lines} = await visited();
        // The worker kept the page's own copies: every file of the site was asked of the server
        // once (but the icon, which the tab asks for again by itself).
        const files = fs.readdirSync(site, {recursive: true}).filter((name) => !/(^sw\.js|\.gz|\.br)$/.test(name) &&
            fs.statSync(path.join(site, name)).isFile()).map((name) => `/${name}`);
        for (const file of files.filter((f) => f !== '/vork-race.png')) {
            assert.equal(timesAsked(own, file), 1, `${file} asked for once`);
        }
        await context.setOffline(true);
        await page.reload();
        await page.waitForSelector(SHOWN, {timeout: 30000});
        // The red car as drawn (one device pixel a design pixel here), at its start and a key on.
        const redCarAt = (twips, what) => until(async () => {
            const shot = await clientShot(page);
            const car = findCar(site, 'image1.bmp', shot, {x: 0, y: 0, width: shot.readUInt32BE(16), height: shot.readUInt32BE(20)});
            return car.found && Math.abs(car.left - twips / 15) < 1;
        }, what);
        await redCarAt(1200, 'the red car drawn at its start');
        await page.keyboard.type('4');
        await redCarAt(1100, 'the key to move the red car a place left');
        const steered = await clientShot(page);
        await until(async () => !(await clientShot(page)).equals(steered), 'the race to run on');
        await until(async () => await peak(page) > 0.01, 'the music, kept with the site, to sound');
        assert.deepEqual(lines, [], 'nothing printed, no file missing from the kept site');
        await context.close();
    });

    // The worker written as the build writes it, over a copy of the site.
    function buildWorker(folder, version) {
        const files = fs.readdirSync(folder, {recursive: true})
            .filter((name) => name !== 'sw.js' && fs.statSync(path.join(folder, name)).isFile());
        const source = path.resolve(__dirname, '../../ui/web');
        const built = childProcess.spawnSync(process.env.VORK_CMAKE || 'cmake', [`-DSITE=${folder}`,
            `-DVERSION=${version}`, `-DFILES=${files.join(',')}`, `-DTEMPLATE=${source}/page/sw.js.in`,
            `-DOUTPUT=${folder}/sw.js`, '-P', `${source}/tools/worker.cmake`], {encoding: 'utf8'});
        assert.equal(built.status, 0, built.stderr);
    }

    test('a new build replaces the old cache once its worker has taken over', async () => {
        const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vork-site-'));
        fs.cpSync(site, folder, {recursive: true, filter: (file) => !/\.(gz|br)$/.test(file)});
        try {
            const {context, page, lines} = await visited({folder});
            const [old, ...others] = await page.evaluate(() => caches.keys());
            assert.deepEqual(others, [], 'one cache');
            const [, version, hash] = old.match(/^vork-race-(.+)-([0-9a-f]{16})$/);
            // One file changed: a new cache's name.
            fs.appendFileSync(path.join(folder, 'page.css'), '\n/* the next build */\n');
            buildWorker(folder, version);
            await page.reload(); // a navigation looks for a new worker
            let keys;
            await until(async () => {
                keys = await page.evaluate(() => caches.keys());
                return keys.length === 1 && keys[0] !== old;
            }, 'the new build\'s cache alone');
            assert.match(keys[0], new RegExp(`^vork-race-${version.replace('.', '\\.')}-(?!${hash})[0-9a-f]{16}$`));
            await page.reload();
            await page.waitForSelector(SHOWN, {timeout: 30000});
            assert.match(await page.evaluate(async () => (await fetch('page.css')).text()), /the next build/);
            assert.deepEqual(lines, []);
            await context.close();
        } finally {
            fs.rmSync(folder, {recursive: true});
        }
    });

    test('the manifest names the game, its icons and a window of its own, and the browser offers to install it', async () => {
        const {own, context, page} = await visited();
        const cdp = await context.newCDPSession(page);
        const {url, errors, data} = await cdp.send('Page.getAppManifest');
        assert.equal(url, `${own.url}vork-race.webmanifest`, 'linked from the page');
        assert.deepEqual(errors, []);
        const manifest = JSON.parse(data);
        assert.equal(manifest.name, 'VORKレース');
        assert.equal(manifest.display, 'standalone');
        const icons = await page.evaluate((icons) => Promise.all(icons.map(async (icon) => {
            const image = new Image();
            image.src = icon.src;
            await image.decode();
            return `${image.naturalWidth}x${image.naturalHeight} ${icon.sizes}`;
        })), manifest.icons);
        assert.deepEqual(icons.sort(), ['192x192 192x192', '512x512 512x512'], 'each icon loads at its size');
        // (A test's context is a private window, where Chromium offers no install: that aside.)
        const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito'), []);
        await context.close();
    });
});
