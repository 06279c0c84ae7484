// The game in headless Chromium: the page as the player sees and drives it.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const {serve, launch, open, compareWithQt, site} = require('./harness');

const OPEN = 'open f1.mid type sequencer alias mididata';
const PLAY = 'play mididata';
const STOP = 'stop mididata';
const CLOSE = 'close mididata';
const TWIPS_PER_PIXEL = 15;
const px = (twips) => Math.round(twips / TWIPS_PER_PIXEL);
const PLAYER_START = 1200; // the red car's Left
const PLACES = Array.from({length: 21}, (_, i) => px(100 + 100 * i)); // Left 100 .. 2100

let served;
let testBuild; // the tests' copy of the program: the music's commands recorded, a race's state set
let browser;
before(async () => {
    served = await serve();
    testBuild = await serve({hooked: true});
    browser = await launch();
});
after(async () => {
    await browser.close();
    served.server.close();
    testBuild.server.close();
});

const shown = (window) => `[data-window=${window}].shown`;
const control = (window, name) => `[data-window=${window}] [data-name=${name}]`;
// Where the race window's canvas shows a car once the next frame is drawn (what a key moved is
// drawn by then), found by its picture's pixels (seeCars): its Left in design pixels.
async function left(page, name) {
    await page.evaluate(seeCars);
    const car = await page.waitForFunction((name) => new Promise((resolve) => {
        requestAnimationFrame(() => resolve(window.vorkTestFind(name)));
    }), name, {timeout: 20000, polling: 100}).catch(() => assert.fail(`waited 20 s for ${name} on the race window's canvas`));
    return (await car.jsonValue()).left;
}
const ended = (page) => page.waitForSelector('#ended', {timeout: 20000});
// A race that ends at its next collision, as a whole race's last one does: the damage one short
// of the end, set through the tests' copy of the program.
const toTheLastCollision = (page) => page.evaluate(() => window.vorkTestSetDamage(100));
const RESULTS_TIMEOUT = 120000;
// The windows are drawn at the largest whole number of device pixels per design pixel at which the
// race window's frame (244 by 239) fits the viewport: a viewport of 480 by 360 holds it once.
const ONCE = {width: 480, height: 360};
const devicePerPixel = (width, height, ratio) => Math.max(1, Math.floor(Math.min(width * ratio / 244, height * ratio / 239)));
// The faces Chromium drew a control's text with: each label that names the design's face is
// drawn wholly in the face the page carries, whatever the machine has installed.
async function facesOf(page, selector) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const {root} = await cdp.send('DOM.getDocument');
    const {nodeId} = await cdp.send('DOM.querySelector', {nodeId: root.nodeId, selector});
    const {fonts} = await cdp.send('CSS.getPlatformFontsForNode', {nodeId});
    await cdp.detach();
    return fonts.map((f) => `${f.familyName}${f.isCustomFont ? ' (the page\'s)' : ''}`);
}
const CARRIED = ['IPAPGothic (the page\'s)'];

// What the page printed. A missing file's request is the browser's own line, at most once.
function printed(consoleLines, missingPiece = false) {
    const lines = consoleLines.filter((l) => !(missingPiece && l.url.endsWith('/f1.mid') &&
        l.line.startsWith('error: Failed to load resource')));
    assert.ok(consoleLines.length - lines.length <= 1, 'f1.mid is asked for once');
    return lines.map((l) => l.line);
}
const commands = (page) => page.evaluate(() => window.vorkCommandLog.slice());
// A file of the site served missing (no body) or with the body given, to a page or a context.
const serving = (file, contentType, body) => (target) => target.route(`**/${file}`, (route) => body
    ? route.fulfill({status: 200, contentType, body})
    : route.fulfill({status: 404, body: ''}));

// The synth's output as the test's tap on the audio graph reads it: the peak of the last samples.
const level = (page) => page.evaluate(() => {
    const tap = window.vorkTestTap;
    if (!tap) return 0;
    const samples = new Float32Array(tap.fftSize);
    tap.getFloatTimeDomainData(samples);
    return samples.reduce((peak, s) => Math.max(peak, Math.abs(s)), 0);
});
const SILENT = 1e-4; // the synth's own floor lies far below it; f1.mid's quietest note far above
// The loudest the synth gave over a while, read often.
async function loudest(page, milliseconds) {
    let peak = 0;
    for (const until = Date.now() + milliseconds; Date.now() < until;) {
        peak = Math.max(peak, await level(page));
        await page.waitForTimeout(50);
    }
    return peak;
}
async function waitForLevel(page, predicate, what, timeout = 20000) {
    const until = Date.now() + timeout;
    let last;
    while (Date.now() < until) {
        last = await level(page);
        if (predicate(last)) return last;
        await page.waitForTimeout(50);
    }
    throw new Error(`waited ${timeout} ms for ${what}; the synth's peak stayed at ${last}`);
}
// Silence that lasts: a dying tail hovers about the floor for a while, so one quiet reading
// is not yet silence.
async function waitForSilence(page, what, timeout = 20000) {
    const until = Date.now() + timeout;
    let last;
    while (Date.now() < until) {
        last = await loudest(page, 500);
        if (last < SILENT) return;
    }
    throw new Error(`waited ${timeout} ms for ${what}; the synth's peak over half a second stayed at ${last}`);
}

// The cars as the race window's canvas shows them, for the tests to read in the page:
// window.vorkTestFind(name) is where the picture's own pixels stand on the canvas, matched at the
// canvas's device pixels per design pixel (the client area is 242 design pixels wide); a car
// partly under another is found by most of its pixels.
async function seeCars() {
    if (window.vorkTestFind) return;
    const pictures = new Map();
    for (const name of ['Image1', 'Image2', 'Image3', 'Image4']) {
        const source = await createImageBitmap(await (await fetch(`${name.toLowerCase()}.bmp`)).blob());
        const canvas = new OffscreenCanvas(source.width, source.height);
        const context = canvas.getContext('2d');
        context.drawImage(source, 0, 0);
        const data = context.getImageData(0, 0, source.width, source.height).data;
        const packed = new Uint32Array(data.buffer); // a pixel's four bytes as one number
        // Its pixels in a fixed shuffled order, so that a wrong place is told at once.
        const order = Uint32Array.from({length: packed.length}, (_, n) => n);
        for (let n = order.length - 1, seed = 7; n > 0; n--) {
            seed = (seed * 1103515245 + 12345) % 2147483648;
            const m = seed % (n + 1);
            [order[n], order[m]] = [order[m], order[n]];
        }
        pictures.set(name, {width: source.width, height: source.height, data, packed, order});
    }
    const copy = new OffscreenCanvas(1, 1);
    const copyContext = copy.getContext('2d', {willReadFrequently: true});
    window.vorkTestPictures = pictures;
    // The race window's canvas read at the middle of each design pixel (drawn down to one pixel a
    // design pixel, nearest neighbour), and with `whole` at each of its own pixels too.
    window.vorkTestCanvas = (whole = false) => {
        const canvas = document.querySelector('[data-window=Form1] canvas');
        if (!canvas || !canvas.width) return null;
        const k = canvas.width / 242;
        const columns = Math.round(canvas.width / k), rows = Math.round(canvas.height / k);
        copy.width = columns;
        copy.height = rows;
        copyContext.imageSmoothingEnabled = false;
        copyContext.drawImage(canvas, 0, 0, canvas.width, canvas.height, 0, 0, columns, rows);
        const grid = new Uint32Array(copyContext.getImageData(0, 0, columns, rows).data.buffer);
        const seen = {canvas, k, width: canvas.width, height: canvas.height, columns, rows, grid};
        if (whole) {
            const all = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
            all.drawImage(canvas, 0, 0);
            seen.data = all.getImageData(0, 0, canvas.width, canvas.height).data;
        }
        return seen;
    };
    // The car's box on the screen, in CSS pixels: its pixels from where it was found, to the right
    // and down as far as they go (the client area's bottom edge cuts it), through the canvas's
    // place and size on the screen.
    window.vorkTestCarBox = (name) => {
        const seen = window.vorkTestCanvas(true);
        const car = window.vorkTestFind(name, seen);
        if (!car) return null;
        const opaque = (x, y) => x < seen.width && y < seen.height && seen.data[(y * seen.width + x) * 4 + 3] === 255;
        let width = 0, height = 0;
        while (opaque(car.x + width, car.y + Math.floor(seen.k))) width++;
        while (opaque(car.x + Math.floor(seen.k), car.y + height)) height++;
        const r = seen.canvas.getBoundingClientRect();
        const css = r.width / seen.width; // CSS pixels a canvas pixel
        return {x: r.left + car.x * css, y: r.top + car.y * css, width: width * css, height: height * css};
    };
    // The race window's pictures, the first on top, as the design stacks them.
    const stack = ['Image4', 'Image3', 'Image1', 'Image2'];
    window.vorkTestFind = (name, seen = window.vorkTestCanvas()) => {
        if (!seen) return null;
        seen.found = seen.found || new Map();
        if (seen.found.has(name)) return seen.found.get(name);
        const picture = pictures.get(name);
        const {k, columns, rows, grid} = seen;
        // What a car above covers is not this one's to show.
        const above = stack.slice(0, stack.indexOf(name)).map((other) => window.vorkTestFind(other, seen)).filter(Boolean);
        const covered = (left, top) => {
            for (const b of above) if (left >= b.left && left < b.left + b.columns && top >= b.top && top < b.top + b.rows) return true;
            return false;
        };
        // Each picture pixel against the canvas's design pixel.
        const {order, packed, width} = picture;
        const matches = (left0, top0) => {
            let inside = 0;
            for (let o = 0; o < order.length; o++) {
                const n = order[o];
                const i = n % width, j = (n - i) / width;
                const left = left0 + i, top = top0 + j;
                if (left < 0 || left >= columns || top < 0 || top >= rows || covered(left, top)) continue;
                inside++;
                if (grid[top * columns + left] !== packed[n]) return false;
            }
            return inside >= 2 * picture.width; // two rows' worth at least
        };
        // Tried only where the canvas shows the colour of the picture's top, middle or bottom
        // pixel down its middle column.
        if (!seen.byColour) {
            seen.byColour = new Map();
            grid.forEach((colour, at) => {
                if (colour >>> 24 !== 255) return; // nothing drawn there
                if (!seen.byColour.has(colour)) seen.byColour.set(colour, []);
                seen.byColour.get(colour).push(at);
            });
        }
        let found = null;
        const tried = new Set();
        const middle = width >> 1;
        for (const j of [0, picture.height >> 1, picture.height - 1]) {
            for (const at of seen.byColour.get(packed[j * width + middle]) || []) {
                const left = at % columns - middle, top = Math.floor(at / columns) - j;
                if (found || tried.has(at - j * columns)) continue;
                tried.add(at - j * columns);
                if (matches(left, top)) {
                    found = {left, top, x: Math.round(left * k), y: Math.round(top * k), columns: picture.width, rows: picture.height};
                }
            }
        }
        seen.found.set(name, found);
        return found;
    };
}

// The times a car of the race window moved on the screen over a while, seen at each animation frame.
async function carMoves(page, name, milliseconds) {
    await page.evaluate(seeCars);
    return page.evaluate(([name, ms]) => new Promise((resolve) => {
        const times = [];
        const where = () => {
            const car = window.vorkTestFind(name);
            return car ? `${car.left},${car.top}` : 'none';
        };
        let last = where();
        const until = performance.now() + ms;
        const look = (now) => {
            const place = where();
            if (place !== last) times.push(now);
            last = place;
            if (now < until) requestAnimationFrame(look);
            else resolve(times);
        };
        requestAnimationFrame(look);
    }), [name, milliseconds]);
}
// Ticks seen, one time each, from the blue car's fall at each animation frame. A fall goes the
// same whole number of twips each tick (its speed, 50 to 199), from Top 1 after a respawn, and
// the car is drawn at its Top rounded to a pixel: the largest speed that puts every sight of a
// fall a whole number of ticks from its start gives the ticks between sights. A sight back at
// the top counts the ticks to the respawn line and those of the new fall.
const RESPAWN_LINE = 3435;
const RESPAWN_TOP = 1;
async function countFalls(page, milliseconds) {
    await page.evaluate(seeCars);
    const seen = await page.evaluate((ms) => new Promise((resolve) => {
        const tops = [];
        const until = performance.now() + ms;
        const look = (now) => {
            const car = window.vorkTestFind('Image2');
            tops.push({now, top: car && car.top});
            if (now < until) requestAnimationFrame(look);
            else resolve(tops);
        };
        requestAnimationFrame(look);
    }), milliseconds);
    const falls = [];
    let last = null;
    for (const {now, top} of seen) {
        if (top === null) continue; // under the red car, or out at the client area's bottom
        // The first fall is seen from wherever it stood; any other from its respawn.
        if (last === null) falls.push({at: null, from: null, start: top * TWIPS_PER_PIXEL, slack: TWIPS_PER_PIXEL, sights: []});
        else if (top < last) falls.push({at: now, from: last, start: RESPAWN_TOP, slack: TWIPS_PER_PIXEL / 2, sights: []});
        if (top !== last) falls.at(-1).sights.push([now, top * TWIPS_PER_PIXEL]);
        last = top;
    }
    const ticksOf = (fall, speed) => fall.sights.map(([, twips]) => Math.round((twips - fall.start) / speed));
    // Each sight a move: a tick at least since the one before.
    const speedOf = (fall) => {
        for (let speed = 199; speed >= 50; speed--) {
            const ticks = ticksOf(fall, speed);
            if (fall.sights.every(([, twips], n) => Math.abs(twips - fall.start - ticks[n] * speed) <= fall.slack &&
                (n === 0 || ticks[n] > ticks[n - 1]))) return speed;
        }
        return 50;
    };
    const times = [];
    falls.forEach((fall, i) => {
        const speed = speedOf(fall);
        const ticks = ticksOf(fall, speed);
        let before = 0;
        if (fall.at !== null) { // the ticks to the respawn, the respawn's own among them
            before = -Math.max(1, Math.ceil((RESPAWN_LINE - fall.from * TWIPS_PER_PIXEL) / speedOf(falls[i - 1])));
        }
        fall.sights.forEach(([now], n) => {
            for (let tick = ticks[n] - (n ? ticks[n - 1] : before); tick > 0; tick--) times.push(now);
        });
    });
    return times;
}
// The race seen going on: more than ten of its ticks counted, however long a busy machine takes
// to show them.
async function raceGoesOn(page, what, timeout = 30000) {
    let ticks = 0;
    for (const until = Date.now() + timeout; ticks <= 10;) {
        if (Date.now() > until) assert.fail(`${what}: waited ${timeout} ms for the race to go on; ${ticks} ticks seen`);
        ticks += (await countFalls(page, 1000)).length;
    }
}
// The race held going in the tests' copy of the program, its damage kept far from the end, for a
// test that needs a race still running however long a busy machine makes it take.
const holdRace = (page) => page.evaluate(() => { setInterval(() => window.vorkTestSetDamage(0), 50); });

// The red car's device pixels as the screen shows them: their size, and how many have a colour
// its picture lacks (blended by a scaling that is not nearest neighbour).
async function carPixels(page, ratio) {
    await page.evaluate(seeCars);
    await page.waitForFunction(() => window.vorkTestFind('Image1'), null, {timeout: 20000, polling: 100})
        .catch(() => assert.fail('waited 20 s for the red car on the race window\'s canvas'));
    const result = await page.evaluate(() => {
        const data = window.vorkTestPictures.get('Image1').data;
        const colours = new Set();
        for (let i = 0; i < data.length; i += 4) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        return {colours: [...colours], box: window.vorkTestCarBox('Image1')};
    });
    const shot = await page.screenshot({scale: 'device'});
    return page.evaluate(async ({shot, colours, box, ratio}) => {
        const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${shot}`)).blob());
        // The car's own device pixels, cut from the whole page's picture.
        const x = Math.round(box.x * ratio), y = Math.round(box.y * ratio);
        const width = Math.round(box.width * ratio), height = Math.round(box.height * ratio); // whole rows of the canvas
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext('2d');
        context.drawImage(image, x, y, width, height, 0, 0, width, height);
        const data = context.getImageData(0, 0, width, height).data;
        const known = new Set(colours);
        let foreign = 0;
        for (let i = 0; i < data.length; i += 4) {
            if (!known.has((data[i] << 16) | (data[i + 1] << 8) | data[i + 2])) foreign++;
        }
        return {width, height, foreign};
    }, {shot: shot.toString('base64'), colours: result.colours, box: result.box, ratio});
}

describe('the race window', () => {
    test('opens centred in the viewport with the Qt front end\'s pixels, text aside', async () => {
        const reference = process.env.VORK_QT_FIRST_FRAME;
        assert.ok(reference && fs.existsSync(reference),
            'VORK_QT_FIRST_FRAME names the Qt first frame (tools/setup.sh test makes it with vork-qt-first-frame)');
        const context = await browser.newContext({viewport: ONCE});
        const page = await context.newPage();
        // The clock held, so that the frame is the one before the first tick.
        await page.clock.install();
        await page.clock.pauseAt(Date.now() + 1000);
        await page.goto(served.url);
        await page.waitForSelector(shown('Form1'));
        await page.evaluate(() => document.fonts.ready);
        const frame = await page.$eval('[data-window=Form1]', (e) => {
            const r = e.getBoundingClientRect();
            return {left: r.left, top: r.top, width: r.width, height: r.height};
        });
        assert.equal(frame.left, Math.trunc((ONCE.width - frame.width) / 2), 'centred across');
        assert.equal(frame.top, Math.trunc((ONCE.height - frame.height) / 2), 'centred down');
        const result = await compareWithQt(page, reference);
        assert.deepEqual(result.size, result.refSize, 'the client area is the Qt window\'s size');
        assert.deepEqual(result.size, [242, 217]);
        assert.ok(result.compared > 242 * 217 / 2, `most of the window compared (${result.compared} pixels)`);
        assert.equal(result.differing, 0, `pixels differ from Qt's: ${result.first.join('; ')}`);
        await context.close();
    });

    // The client area's pixels at 1× handed to the desktops' design check (tests/e2e), which holds
    // each control to its design box, the background and the colours by their roles.
    async function designCheck(page, window, moving) {
        const client = await page.$(`[data-window=${window}] .client`);
        const shot = (await client.screenshot()).toString('base64');
        const {width, height, rgb} = await page.evaluate(async (shot) => {
            const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${shot}`)).blob());
            const canvas = new OffscreenCanvas(image.width, image.height);
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            const rgba = context.getImageData(0, 0, image.width, image.height).data;
            let rgb = '';
            for (let i = 0; i < rgba.length; i += 4) rgb += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
            return {width: image.width, height: image.height, rgb: btoa(rgb)};
        }, shot);
        const file = path.join(fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vork-page-')), `${window}.rgb`);
        fs.writeFileSync(file, Buffer.from(rgb, 'base64'));
        const checked = require('node:child_process').spawnSync(process.env.VORK_PYTHON || 'python3', [
            path.join(__dirname, 'design_check_page.py'), process.env.VORK_WEB_DESIGN, window, file,
            String(width), String(height), site, ...moving], {encoding: 'utf8'});
        fs.rmSync(path.dirname(file), {recursive: true});
        assert.equal(checked.status, 0, `${window} against its design: ${checked.stdout}${checked.stderr}`);
    }

    test('each window is drawn as the windows\' design says, by the desktops\' design check', async () => {
        assert.ok(process.env.VORK_WEB_DESIGN && fs.existsSync(process.env.VORK_WEB_DESIGN),
            'VORK_WEB_DESIGN names the design as JSON (the web tree\'s tests/web/design.json)');
        // The clock held for the race window, so that the blue car is still in its first fall.
        const {page, context} = await open(browser, testBuild.url, {context: {viewport: ONCE}, route: async (p) => {
            await p.clock.install();
            await p.clock.pauseAt(Date.now() + 1000);
        }});
        await page.evaluate(() => document.fonts.ready);
        await designCheck(page, 'Form1', ['Image2']);
        await page.clock.resume();
        await toTheLastCollision(page);
        await page.waitForSelector(shown('Form2'), {timeout: RESULTS_TIMEOUT});
        await designCheck(page, 'Form2', []);
        await context.close();
    });

    // The design gives faces in points; the page draws at 96 dots per inch, a point 4/3 of a pixel.
    test('the texts are drawn at the design\'s face sizes in CSS pixels', async () => {
        const {page, context} = await open(browser, testBuild.url);
        const sizes = [['Form1', 'Label1', 19], ['Form1', 'Label3', 19], // 14.25 pt
            ['Form2', 'Label2', 16], ['Form2', 'Label1', 27], ['Form2', 'Label3', 13]]; // 12, 20.25, 9.75 pt
        const sizeOf = (window, name) => page.$eval(control(window, name), (e) => getComputedStyle(e).fontSize);
        for (const [window, name, px] of sizes.filter(([w]) => w === 'Form1')) {
            assert.equal(await sizeOf(window, name), `${px}px`, `${window}'s ${name}`);
        }
        await toTheLastCollision(page);
        await page.waitForSelector(shown('Form2'), {timeout: RESULTS_TIMEOUT});
        for (const [window, name, px] of sizes.filter(([w]) => w === 'Form2')) {
            assert.equal(await sizeOf(window, name), `${px}px`, `${window}'s ${name}`);
        }
        await context.close();
    });

    test('"4" and "6" move the red car by 100 twips; a storm of 1000 characters keeps it on its 21 places', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url);
        await holdRace(page);
        assert.equal(await left(page, 'Image1'), px(PLAYER_START));
        for (const name of ['Label1', 'Label3']) {
            assert.deepEqual(await facesOf(page, control('Form1', name)), CARRIED, `Form1's ${name}`);
        }
        await page.keyboard.type('4');
        assert.equal(await left(page, 'Image1'), px(PLAYER_START - 100));
        await page.keyboard.type('66');
        assert.equal(await left(page, 'Image1'), px(PLAYER_START + 100));
        // Every kind of character, control characters among them, and the steering keys often.
        const keys = ['4', '6', '4', '6', 'a', 'Z', ' ', '5', '0', 'Enter', 'Backspace', 'Tab', 'Escape', '!', 'ア'];
        let seed = 20;
        for (let i = 0; i < 1000; i++) {
            seed = (seed * 1103515245 + 12345) % 2147483648;
            const key = keys[seed % keys.length];
            if (key.length === 1) await page.keyboard.type(key);
            else await page.keyboard.press(key);
            if (i % 100 === 99) {
                const place = await left(page, 'Image1');
                assert.ok(PLACES.includes(place), `after ${i + 1} characters the red car stands at x=${place}`);
            }
        }
        assert.ok(await page.$(shown('Form1')) || await page.$(shown('Form2')), 'the game goes on');
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    // At Left 100 any character runs the recovery rule first and puts the car back at 200, so
    // that the car shows which keys reach the race window's key handler as typed characters.
    test('every typed character reaches the key handler, control characters included; other keys do not', async () => {
        const {page, context} = await open(browser, served.url);
        assert.equal(await page.evaluate(() => document.activeElement.closest('[data-window]')?.dataset.window),
            'Form1', 'the race window has the keyboard focus from the start');
        // (Text from an input method comes as composition, not keys: neither front end takes it.)
        const characters = ['Enter', 'Backspace', 'Tab', 'Escape', 'a', 'Space', 'Control+A', 'Shift+Z', '~'];
        const others = ['ArrowLeft', 'Shift', 'F1', 'Delete', 'Alt+4', 'Insert'];
        const toTheLeft = async () => {
            for (let i = 0; i < 12; i++) await page.keyboard.type('4');
            assert.equal(await left(page, 'Image1'), px(100));
        };
        for (const key of characters) {
            await toTheLeft();
            await page.keyboard.press(key);
            assert.equal(await left(page, 'Image1'), px(200), `${key} reached the handler`);
        }
        for (const key of others) {
            await toTheLeft();
            await page.keyboard.press(key);
            assert.equal(await left(page, 'Image1'), px(100), `${key} is no typed character`);
        }
        await context.close();
    });

    test('the car pictures stay crisp at device pixel ratios 1, 2 and 3: no colour the picture lacks', async () => {
        for (const ratio of [1, 2, 3]) {
            const {page, context} = await open(browser, served.url, {context: {deviceScaleFactor: ratio}});
            const check = await carPixels(page, ratio);
            const k = devicePerPixel(800, 600, ratio);
            assert.deepEqual([check.width, check.height], [24 * k, Math.floor(33 * k)], `at ${ratio}, ${k} device pixels a pixel`);
            assert.equal(check.foreign, 0, `at ${ratio}, blended pixels in the red car`);
            await context.close();
        }
    });

    test('the pace is 64 ticks a second, counted from the blue car\'s moves on the page', async () => {
        const {page, context} = await open(browser, served.url);
        await page.waitForTimeout(500);
        const times = await countFalls(page, 4000);
        assert.ok(times.length > 10, `the blue car moved ${times.length} times in 4 s`);
        const rate = (times.length - 1) * 1000 / (times.at(-1) - times[0]);
        // Coarse bounds, as on the desktops: a busy machine delays a tick, the pace catches up.
        assert.ok(rate > 64 * 0.75 && rate < 64 * 1.25, `${rate.toFixed(1)} ticks a second`);
        await context.close();
    });
});

describe('the end', () => {
    test('an unsteered race ends on its own in the results window, score, rating and music in order', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url);
        await toTheLastCollision(page);
        await page.waitForSelector(shown('Form2'), {timeout: RESULTS_TIMEOUT});
        assert.equal(await page.$('[data-window=Form1]'), null, 'the race window is gone');
        for (const name of ['Label1', 'Label2', 'Label3']) {
            assert.deepEqual(await facesOf(page, control('Form2', name)), CARRIED, `Form2's ${name}`);
        }
        const score = await page.$eval(control('Form2', 'Label1'), (e) => e.textContent);
        assert.match(score, /^(0|[1-9][0-9]*)$/);
        const n = Number(score);
        const rating = n > 250 ? '人間か？' : n > 130 ? 'なかなかです' : n > 60 ? '人並みですね' : '猿並みですね';
        assert.equal(await page.$eval(control('Form2', 'Label3'), (e) => e.textContent), rating);
        assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'Command2', '終了 has the focus');
        const log = await commands(page);
        const race = log.slice(0, -4);
        assert.ok(race.length >= 2 && race.length % 2 === 0);
        race.forEach((text, i) => assert.equal(text, i % 2 ? PLAY : OPEN, `command ${i}`));
        assert.deepEqual(log.slice(-4), [STOP, CLOSE, STOP, CLOSE], 'the race\'s end, then its window\'s unload');
        // Enter on the focused button quits: the button, not a default.
        await page.keyboard.press('Enter');
        await ended(page);
        assert.deepEqual((await commands(page)).slice(log.length), [STOP, CLOSE]);
        assert.equal(await page.$eval('#ended', (e) => e.dataset.status), '0');
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    // Each way out of the results window, by mouse, touch and keyboard: stop and close once.
    for (const [how, act, touch] of [
        ['a click on 終了', (page) => page.click(control('Form2', 'Command2')), false],
        ['a tap on 終了', (page) => page.tap(control('Form2', 'Command2')), true],
        ['a click on the close box', (page) => page.click('[data-window=Form2] .closebox'), false],
        ['a tap on the close box', (page) => page.tap('[data-window=Form2] .closebox'), true],
        ['Alt+F4', (page) => page.keyboard.press('Alt+F4'), false],
    ]) {
        test(`the results window ends the game with ${how}`, async () => {
            const {page, context, consoleLines} = await open(browser, testBuild.url, {context: {hasTouch: touch}});
            await toTheLastCollision(page);
            await page.waitForSelector(shown('Form2'), {timeout: RESULTS_TIMEOUT});
            const before = (await commands(page)).length;
            await act(page);
            await ended(page);
            assert.deepEqual((await commands(page)).slice(before), [STOP, CLOSE]);
            assert.equal(await page.$('[data-window=Form2]'), null);
            assert.deepEqual(printed(consoleLines), []);
            await context.close();
        });
    }

    // A click or tap on what takes no keyboard focus leaves it with 終了, as on the desktops.
    test('the keyboard reaches 終了 after a click or tap anywhere in the results window', async () => {
        for (const [where, act, touch, key] of [
            ['the client area', (page) => page.click('[data-window=Form2] .client', {position: {x: 5, y: 5}}), false, 'Enter'],
            ['a label', (page) => page.click(control('Form2', 'Label3')), false, ' '],
            ['the title bar', (page) => page.click('[data-window=Form2] .caption'), false, 'Enter'],
            ['a tap on the client area', (page) => page.tap('[data-window=Form2] .client', {position: {x: 5, y: 5}}), true, ' '],
        ]) {
            const {page, context} = await open(browser, testBuild.url, {context: {hasTouch: touch}});
            await toTheLastCollision(page);
            await page.waitForSelector(shown('Form2'), {timeout: RESULTS_TIMEOUT});
            await act(page);
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'Command2',
                `after ${where} and Tab`);
            await page.keyboard.press(key);
            await ended(page);
            await context.close();
        }
    });

    test('a run-time error shows the modal box captioned with the title, then the ended state', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url);
        // The red car steered to the road's edge, the damage at its largest and the blue car put
        // on the collision line in the red car's column: the next tick's collision overflows it.
        for (let i = 0; i < 9; i++) await page.keyboard.type('6');
        assert.equal(await left(page, 'Image1'), px(2100));
        await page.evaluate(() => {
            window.vorkTestSetDamage(2147483647);
            window.vorkTestDropRivalOnPlayer();
        });
        await page.waitForSelector('#error', {timeout: 20000});
        assert.equal(await page.$eval('#error .caption', (e) => e.textContent), 'VORKレース');
        assert.equal(await page.$eval('#error .message', (e) => e.textContent),
            '実行時エラー: オーバーフローしました。\nVORKレースを終了します。');
        assert.equal(await page.$('#ended'), null, 'the ended state waits for the box');
        // Nothing of the race runs behind the box: no tick, no key.
        const player = await left(page, 'Image1');
        assert.equal((await countFalls(page, 500)).length, 0, 'no tick while the box is up');
        await page.keyboard.type('4');
        assert.equal(await left(page, 'Image1'), player);
        const log = await commands(page);
        assert.deepEqual(log.slice(-2), [OPEN, PLAY], 'the error ends the tick after its music steps');
        await page.click('#error button');
        await ended(page);
        assert.equal(await page.$eval('#ended', (e) => e.dataset.status), '1');
        assert.deepEqual(await commands(page), log);
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    test('a run-time error\'s end leaves the synth silent under the ended state', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url);
        await page.keyboard.type('5');
        await waitForLevel(page, (l) => l > 0.01, 'the piece to sound after the first key');
        await page.evaluate(() => {
            window.vorkTestSetDamage(2147483647);
            window.vorkTestDropRivalOnPlayer();
        });
        await page.waitForSelector('#error', {timeout: 20000});
        await page.click('#error button');
        await ended(page);
        await waitForSilence(page, 'silence after the error\'s end');
        const after = await loudest(page, 1000);
        assert.ok(after < SILENT, `silent once the piece has died away (peak ${after})`);
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    test('the race window\'s close box ends the game, by mouse, touch and keyboard', async () => {
        for (const how of ['click', 'tap', 'Alt+F4']) {
            const {page, context} = await open(browser, testBuild.url, {context: {hasTouch: how === 'tap'}});
            await page.waitForTimeout(300);
            if (how === 'Alt+F4') await page.keyboard.press(how);
            else await page[how]('[data-window=Form1] .closebox');
            await ended(page);
            assert.deepEqual((await commands(page)).slice(-2), [STOP, CLOSE], how);
            assert.equal(await page.$('[data-window=Form1]'), null);
            await context.close();
        }
    });
});

describe('any screen', () => {
    // Once the page has fitted the race window to the viewport it has now: on the screen, its
    // pictures at the rule's whole device pixels a pixel.
    async function waitForFit(page, what) {
        await page.evaluate(seeCars);
        await page.waitForFunction(() => {
            const frame = document.querySelector('[data-window=Form1]').getBoundingClientRect();
            const car = window.vorkTestCarBox('Image1') || {width: 0};
            const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
            const k = Math.max(1, Math.floor(Math.min(width * devicePixelRatio / 244, height * devicePixelRatio / 239)));
            return frame.left >= 0 && frame.top >= 0 && frame.right <= width && frame.bottom <= height &&
                Math.abs(car.width * devicePixelRatio - 24 * k) < 0.01;
        }, null, {timeout: 20000, polling: 100}).catch(async () => {
            const seen = await page.evaluate(() => ({frame: document.querySelector('[data-window=Form1]').getBoundingClientRect().toJSON(),
                width: document.documentElement.clientWidth, height: document.documentElement.clientHeight, ratio: devicePixelRatio,
                car: (window.vorkTestCarBox('Image1') || {}).width}));
            assert.fail(`${what}: the race window was not fitted to the viewport: ${JSON.stringify(seen)}`);
        });
        const ratio = await page.evaluate(() => devicePixelRatio);
        const check = await carPixels(page, ratio);
        assert.equal(check.foreign, 0, `${what}: blended pixels in the red car`);
        await raceGoesOn(page, what);
    }

    test('resized mid-race, 1024×768 to 360×640 and back, the window is fitted again at once, crisp', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url, {context: {viewport: {width: 1024, height: 768}}});
        await holdRace(page);
        await waitForFit(page, 'at 1024×768');
        await page.setViewportSize({width: 360, height: 640});
        await waitForFit(page, 'resized to 360×640');
        await page.setViewportSize({width: 1024, height: 768});
        await waitForFit(page, 'back to 1024×768');
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    test('zoomed mid-race (the device pixel ratio to 1.25, then 2), the window stays on the screen, crisp', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url, {context: {viewport: {width: 1024, height: 768}}});
        await holdRace(page);
        await waitForFit(page, 'at 100 %');
        const cdp = await context.newCDPSession(page);
        // As the browser's zoom does it: fewer CSS pixels, each of more device pixels.
        for (const [zoom, width, height] of [[1.25, 819, 614], [2, 512, 384]]) {
            await cdp.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: zoom, mobile: false});
            await waitForFit(page, `at ${zoom * 100} %`);
        }
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    test('a phone turned mid-race puts its keys beside the window, both on the screen', async () => {
        const {page, context} = await open(browser, testBuild.url, {context: {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true, deviceScaleFactor: 3}});
        await holdRace(page);
        await page.setViewportSize({width: 844, height: 390});
        await page.waitForFunction(() => {
            const frame = document.querySelector('[data-window=Form1]').getBoundingClientRect();
            const keys = [...document.querySelectorAll('.touchkey:not([hidden])')].map((e) => e.getBoundingClientRect());
            const on = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
            return keys.length === 2 && on(frame) && keys.every(on) && keys[0].right <= frame.left && keys[1].left >= frame.right;
        }, null, {timeout: 20000});
        await page.tap('.touchkey[data-key="4"]');
        assert.equal(await left(page, 'Image1'), px(PLAYER_START - 100));
        await context.close();
    });
});

describe('touch', () => {
    const PHONE = {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true, deviceScaleFactor: 3};
    const rect = (page, selector) => page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
    });
    const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;

    test('at 390×844 by touch, two keys by the race window steer it: a place a tap, repeating while held', async () => {
        const {page, context, consoleLines} = await open(browser, served.url, {context: PHONE});
        const keys = await page.$$eval('.touchkey:not([hidden])', (es) => es.map((e) => e.dataset.key));
        assert.deepEqual(keys.sort(), ['4', '6']);
        const frame = await rect(page, '[data-window=Form1]');
        const four = await rect(page, '.touchkey[data-key="4"]');
        const six = await rect(page, '.touchkey[data-key="6"]');
        for (const [name, key] of [['4', four], ['6', six]]) {
            assert.ok(apart(key, frame), `${name} clear of the race window`);
            assert.ok(key.left >= 0 && key.top >= 0 && key.right <= 390 && key.bottom <= 844, `${name} on the screen`);
        }
        assert.ok(apart(four, six) && four.left < six.left, '4 on the left, 6 on the right, apart');
        await page.tap('.touchkey[data-key="4"]');
        assert.equal(await left(page, 'Image1'), px(PLAYER_START - 100));
        await page.tap('.touchkey[data-key="6"]');
        await page.tap('.touchkey[data-key="6"]');
        assert.equal(await left(page, 'Image1'), px(PLAYER_START + 100));
        // Held: one place at once, then again after the keyboard's delay, then on and on.
        const cdp = await context.newCDPSession(page);
        const point = {x: (six.left + six.right) / 2, y: (six.top + six.bottom) / 2};
        await page.evaluate(seeCars);
        const watched = page.evaluate(() => new Promise((resolve) => {
            const times = [];
            let last = window.vorkTestFind('Image1').left;
            const look = (now) => {
                const place = window.vorkTestFind('Image1').left;
                if (place !== last) times.push(now);
                last = place;
                if (times.length === 4) resolve(times);
                else requestAnimationFrame(look);
            };
            requestAnimationFrame(look);
        }));
        await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
        const times = await watched;
        await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        assert.ok(times[1] - times[0] >= 450, `the first repeat waits for the delay (${(times[1] - times[0]).toFixed(0)} ms)`);
        const held = await left(page, 'Image1');
        assert.ok(held >= px(PLAYER_START + 400), `held, the car went on to the right (x=${held})`);
        assert.equal((await carMoves(page, 'Image1', 800)).length, 0, 'let go, the car stays');
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    test('a keyboard player\'s page has no on-screen keys', async () => {
        const {page, context} = await open(browser, served.url);
        assert.equal(await page.$$eval('.touchkey', (es) => es.length), 0);
        await context.close();
    });
});

describe('a program that cannot load', () => {
    // What the page says, and whether the words for a page opened from the disk are among it.
    const said = (page) => page.$eval('#failed', (e) => ({text: e.innerText, fromDisk: e.innerText.includes('file://')}));
    const garbage = Buffer.from('this is not what the page asked for\n'.repeat(20));
    for (const [what, file, body] of [
        ['the .wasm missing', 'vork-race.wasm', null],
        ['the .wasm corrupt', 'vork-race.wasm', garbage],
        ['the .js missing', 'vork-race.js', null],
        ['the .js corrupt', 'vork-race.js', Buffer.from('var VorkRace = (() => { return function (')],
        ['no WebAssembly in the browser', null, null],
    ]) {
        test(`with ${what} the page says so in Japanese and English, and what to do`, async () => {
            const context = await browser.newContext({viewport: {width: 800, height: 600}});
            const page = await context.newPage();
            if (file) {
                await serving(file, file.endsWith('.js') ? 'text/javascript' : 'application/wasm', body)(page);
            } else {
                await page.addInitScript(() => { delete window.WebAssembly; });
            }
            await page.goto(served.url);
            await page.waitForSelector('#failed', {state: 'visible', timeout: 20000});
            const {text, fromDisk} = await said(page);
            assert.match(text, /プログラムを読み込めないか、起動できませんでした/);
            assert.match(text, /could not be loaded or started/);
            assert.match(text, /Reload the page/);
            assert.equal(fromDisk, false, 'nothing of the disk where the page was served');
            await context.close();
        });
    }

    test('opened from the disk, the page says to serve the folder, with the command', async () => {
        const context = await browser.newContext({viewport: {width: 800, height: 600}});
        const page = await context.newPage();
        await page.goto(`file://${path.join(site, 'index.html')}`);
        await page.waitForSelector('#failed', {state: 'visible', timeout: 20000});
        const {text, fromDisk} = await said(page);
        assert.ok(fromDisk, text);
        assert.match(text, /ディスクから直接開かれている/);
        assert.match(text, /bash tools\/setup\.sh web/);
        assert.doesNotMatch(text, /Reload the page/);
        await context.close();
    });
});

describe('the music', () => {
    test('sounds only after the first key, and is silent after the close', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url);
        // The synth has loaded and the piece is open before any key.
        await page.waitForFunction(() => window.vorkCommandLog.length >= 4, null, {timeout: 20000});
        const before = await loudest(page, 2000);
        assert.ok(before < SILENT, `nothing sounds before the first gesture (peak ${before})`);
        await page.keyboard.type('5');
        await waitForLevel(page, (l) => l > 0.01, 'the piece to sound after the first key');
        await page.click('[data-window=Form1] .closebox');
        await ended(page);
        await waitForSilence(page, 'silence after the close');
        const afterClose = await loudest(page, 1000);
        assert.ok(afterClose < SILENT, `silent once the piece has died away (peak ${afterClose})`);
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    // Every time the synth is handed the piece, counted by the test's own wrap of the synth.
    const countLoads = () => {
        window.vorkTestLoads = 0;
        let synth;
        Object.defineProperty(window, 'JSSynth', {configurable: true, get: () => synth, set(value) {
            synth = value;
            const prototype = value.AudioWorkletNodeSynthesizer.prototype;
            const add = prototype.addSMFDataToPlayer;
            prototype.addSMFDataToPlayer = function (...rest) {
                window.vorkTestLoads += 1;
                return add.apply(this, rest);
            };
        }});
    };

    test('a piece that loaded is not loaded again by the ticks\' opens: it plays on', async () => {
        const {page, context, consoleLines} = await open(browser, testBuild.url, {route: (p) => p.addInitScript(countLoads)});
        await page.keyboard.type('5');
        await waitForLevel(page, (l) => l > 0.01, 'the piece to sound after the first key');
        const opens = (await commands(page)).filter((c) => c === OPEN).length;
        await countFalls(page, 2000);
        assert.ok((await commands(page)).filter((c) => c === OPEN).length > opens + 10, 'the ticks went on opening');
        assert.equal(await page.evaluate(() => window.vorkTestLoads), 1, 'the piece was handed to the synth once');
        assert.ok(await loudest(page, 500) > 0.01, 'the piece still sounds');
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    test('the piece begins again at its end', async () => {
        const body = fs.readFileSync(path.join(process.env.VORK_WEB_MUSIC, 'short-note.mid'));
        const {page, context, consoleLines} = await open(browser, served.url, {
            route: (p) => p.route('**/f1.mid', (route) => route.fulfill({status: 200, contentType: 'audio/midi', body})),
        });
        await page.keyboard.type('5');
        await waitForLevel(page, (l) => l > 0.01, 'the short note to sound after the first key');
        await waitForLevel(page, (l) => l < SILENT, 'the rest after the note');
        await waitForLevel(page, (l) => l > 0.01, 'the note again, once the piece has begun again');
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
    });

    // Each of the music's files as the server saw it asked for, against the time of the race's
    // first frame; the audio contexts the page made, counted.
    const SYNTH_FILES = ['/js-synthesizer.min.js', '/libfluidsynth.js', '/js-synthesizer.worklet.min.js', '/music.sf2', '/f1.mid'];
    const watchFirstFrame = () => {
        window.vorkTestContexts = 0;
        const Context = window.AudioContext;
        window.AudioContext = class extends Context {
            constructor(...rest) {
                super(...rest);
                window.vorkTestContexts += 1;
            }
        };
        new MutationObserver((_, watch) => {
            if (!document.querySelector('[data-window=Form1].shown')) return;
            watch.disconnect();
            requestAnimationFrame(() => { window.vorkTestPaintedAt = performance.timeOrigin + performance.now(); });
        }).observe(document, {subtree: true, childList: true, attributes: true});
    };

    test('the synth, its worklet, the SoundFont and f1.mid load after the first frame, each once; the audio starts at the first key', async () => {
        const own = await serve();
        own.server.unref(); // closed at the end, and never holding the run open after a failure
        const {page, context, consoleLines} = await open(browser, own.url, {route: (p) => p.addInitScript(watchFirstFrame)});
        const asked = (file) => own.asked.filter((a) => a.name === file);
        for (const until = Date.now() + 20000; !SYNTH_FILES.every((file) => asked(file).length);) {
            assert.ok(Date.now() < until, `waited 20 s for the music's files; asked: ${own.asked.map((a) => a.name)}`);
            await page.waitForTimeout(50);
        }
        assert.equal(await page.evaluate(() => window.vorkTestContexts), 0, 'no audio context before the first key');
        await page.keyboard.type('5');
        await waitForLevel(page, (l) => l > 0.01, 'the piece to sound after the first key');
        assert.equal(await page.evaluate(() => window.vorkTestContexts), 1, 'one audio context, made at the first key');
        const paintedAt = await page.evaluate(() => window.vorkTestPaintedAt);
        for (const file of SYNTH_FILES) {
            assert.equal(asked(file).length, 1, `${file} asked for once`);
            assert.ok(asked(file)[0].at >= paintedAt, `${file} asked for after the first frame`);
        }
        assert.deepEqual(printed(consoleLines), []);
        await context.close();
        own.server.close();
    });

    // The red car steered a place, then the race watched a while: it goes on, and nothing sounds.
    async function steeredSilentRace(page) {
        await page.keyboard.type('4');
        assert.equal(await left(page, 'Image1'), px(PLAYER_START - 100));
        await raceGoesOn(page, 'a steered silent race');
        const peak = await loudest(page, 1500);
        assert.ok(peak < SILENT, `silent after a key (peak ${peak})`);
    }

    for (const [name, body] of [
        ['missing', null],
        ['truncated', (bytes) => bytes.subarray(0, 100)],
        ['not MIDI', () => Buffer.from('RIFF this is not a standard MIDI file at all')],
    ]) {
        test(`a ${name} f1.mid gives a normal silent race and nothing in the console`, async () => {
            const piece = fs.readFileSync(path.join(site, 'f1.mid'));
            const {page, context, consoleLines} = await open(browser, testBuild.url,
                {route: serving('f1.mid', 'audio/midi', body && body(piece))});
            await steeredSilentRace(page);
            assert.ok((await commands(page)).length > 10);
            await page.click('[data-window=Form1] .closebox');
            await ended(page);
            assert.deepEqual(printed(consoleLines, !body), []);
            await context.close();
        });
    }
    // A music part missing or corrupt: the race as ever, silent, and no error of the page's.
    for (const [file, corrupt] of [
        ['libfluidsynth.js', Buffer.from('var Module = {}; function (')],
        ['js-synthesizer.min.js', Buffer.from('!function(e,t){ e.JSSynth = ')],
        ['js-synthesizer.worklet.min.js', Buffer.from('registerProcessor("js-synthesizer", class {')],
        ['music.sf2', Buffer.from('RIFF\x10\x00\x00\x00sfbkLIST')],
    ]) {
        for (const body of [null, corrupt]) {
            test(`${body ? 'a corrupt' : 'a missing'} ${file} gives a silent race and no page error`, async () => {
                const {page, context, consoleLines} = await open(browser, served.url,
                    {route: serving(file, 'application/octet-stream', body)});
                await steeredSilentRace(page);
                await page.click('[data-window=Form1] .closebox');
                await ended(page);
                // The browser's own line for a missing file is no error of the page's.
                const lines = consoleLines.filter((l) => !(!body && l.url && l.url.endsWith(`/${file}`) &&
                    l.line.startsWith('error: Failed to load resource')));
                assert.deepEqual(lines.map((l) => l.line || l), []);
                await context.close();
            });
        }
    }

    // Files built as the desktops' reader tests build theirs, each heard or not as that reader and
    // its cleaner leave it (music/tests/midifile_test.cpp), now that the page reads f1.mid with them.
    for (const [name, file, sounds] of [
        ['a clean tune', 'tune.mid', true],
        ['running status after a meta event', 'running-status-after-meta.mid', true],
        ['a tempo of zero', 'tempo-zero.mid', true],
        ['a track that runs past the file\'s end', 'track-past-the-end.mid', false],
    ]) {
        test(`${name} in f1.mid's place ${sounds ? 'sounds' : 'stays silent'}, as the desktops' reader leaves it`, async () => {
            const folder = process.env.VORK_WEB_MUSIC;
            assert.ok(folder && fs.existsSync(path.join(folder, file)),
                'VORK_WEB_MUSIC names the folder of the built music files (the web tree\'s tests/web/music)');
            const body = fs.readFileSync(path.join(folder, file));
            const {page, context, consoleLines} = await open(browser, testBuild.url, {
                route: (p) => p.route('**/f1.mid', (route) => route.fulfill({status: 200, contentType: 'audio/midi', body})),
            });
            await page.waitForFunction(() => window.vorkCommandLog.length >= 4, null, {timeout: 20000});
            await page.keyboard.type('5');
            if (sounds) {
                await waitForLevel(page, (l) => l > 0.01, `${file} to sound after the first key`);
            } else {
                const peak = await loudest(page, 2000);
                assert.ok(peak < SILENT, `silent after a key (peak ${peak})`);
            }
            await raceGoesOn(page, `${file} in f1.mid's place`);
            await page.click('[data-window=Form1] .closebox');
            await ended(page);
            await waitForSilence(page, 'silence after the close');
            assert.deepEqual(printed(consoleLines), []);
            await context.close();
        });
    }
});
