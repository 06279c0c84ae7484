// The game in Firefox ESR and WebKitGTK, the engines besides Chromium: the first frame, the keys,
// a whole race to the results window, the ending and a silent console, each read as the player
// sees it (the cars from the screenshot). VORK_WEB_ENGINE=firefox or webkit picks one; both unset.
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, test} = require('node:test');
const {serve, site} = require('./harness');
const {ENGINES, waitUntil} = require('./drivers');
const {findCar} = require('./carfinder');

const TWIPS_PER_PIXEL = 15;
const PLAYER = {left: 1200, top: 2760}; // the red car's place at load, in twips
const STEP = 100; // a steering key's move
// At 800 by 600 the windows are drawn at two device pixels a pixel.
const VIEWPORT = {width: 800, height: 600};
const RESULTS_TIMEOUT = 120000;

const shown = (window) => `[data-window=${window}].shown`;
const isShown = (page, window) => page.evaluate((selector) => !!document.querySelector(selector), shown(window));

// The red car as the screenshot shows it in the race window's client area.
async function redCar(page) {
    const seen = await page.evaluate(() => {
        const client = document.querySelector('[data-window=Form1] .client');
        if (!client) return null;
        const r = client.getBoundingClientRect();
        return {client: {x: r.left, y: r.top, width: r.width, height: r.height}, viewport: innerWidth};
    });
    if (!seen) return {found: false, why: 'no race window'};
    const shot = await page.screenshot();
    const perCss = shot.readUInt32BE(16) / seen.viewport; // the PNG's width against the viewport's
    const area = Object.fromEntries(Object.entries(seen.client).map(([k, v]) => [k, Math.round(v * perCss)]));
    return findCar(site, 'image1.bmp', shot, area);
}
// Waits until the red car is drawn at `left` twips, whole and crisp, and returns what was seen.
async function carAt(page, left, what) {
    const awaited = `${what}: the red car drawn at Left ${left} twips (${(left / TWIPS_PER_PIXEL).toFixed(2)} pixels), crisp`;
    let car, drawn;
    await waitUntil(awaited, async () => {
        car = await redCar(page);
        if (car.why) throw new Error(`${awaited}: ${car.why}; last seen: ${JSON.stringify(drawn)}`);
        if (car.found) drawn = car;
        return car.found && Math.abs(car.left - left / TWIPS_PER_PIXEL) < 1 && car.foreign === 0;
    }, {describe: () => JSON.stringify(car)});
    return car;
}
const steer = async (page, keys) => {
    for (const key of keys) await page.type(key);
};

for (const [key, launch] of Object.entries(ENGINES)) {
    if (process.env.VORK_WEB_ENGINE && process.env.VORK_WEB_ENGINE !== key) continue;
    describe(key, () => {
        let engine, served, testBuild;
        before(async () => {
            engine = await launch();
            served = await serve({head: engine.consoleHook});
            testBuild = await serve({hooked: true, head: engine.consoleHook});
        });
        after(async () => {
            await engine?.close();
            served?.server.close();
            testBuild?.server.close();
        });
        const open = async (url) => {
            const page = await engine.open(url, VIEWPORT);
            await waitUntil('the race window shown', () => isShown(page, 'Form1'), {timeout: 30000});
            return page;
        };

        test(`${key}: the first frame has the red car where the design puts it; "4" and "6" steer it`, async () => {
            const page = await open(served.url);
            const car = await carAt(page, PLAYER.left, 'the first frame');
            assert.equal(car.scale, 2, 'two device pixels a pixel at 800 by 600');
            assert.ok(Math.abs(car.top - PLAYER.top / TWIPS_PER_PIXEL) < 1, `the red car's top at ${car.top} pixels`);
            await page.type('4');
            await carAt(page, PLAYER.left - STEP, 'after "4"');
            await steer(page, '66');
            await carAt(page, PLAYER.left + STEP, 'after "66"');
            assert.deepEqual(await page.printed(), [], 'nothing printed');
            await page.close();
        });

        // Steered under the falling blue car (Left 2040: a collision from Left 1685 to 2395) with the
        // damage one short of the end, the race ends at its first collision.
        for (const [how, act] of [
            ['a click on 終了', (page) => page.click('[data-window=Form2] [data-name=Command2]')],
            ['Enter on 終了', (page) => page.press('Enter')],
        ]) {
            test(`${key}: a whole race ends in the results window, and ${how} ends the game`, async () => {
                const page = await open(testBuild.url);
                await steer(page, '666666');
                await carAt(page, PLAYER.left + 6 * STEP, 'under the blue car');
                await page.evaluate(() => window.vorkTestSetDamage(100));
                await waitUntil('the results window', () => isShown(page, 'Form2'), {timeout: RESULTS_TIMEOUT});
                const results = await page.evaluate(() => ({
                    race: !!document.querySelector('[data-window=Form1]'),
                    focus: document.activeElement.dataset.name,
                    score: document.querySelector('[data-window=Form2] [data-name=Label1]').textContent,
                    rating: document.querySelector('[data-window=Form2] [data-name=Label3]').textContent,
                }));
                assert.equal(results.race, false, 'the race window is gone');
                assert.equal(results.focus, 'Command2', '終了 has the focus');
                assert.match(results.score, /^(0|[1-9][0-9]*)$/);
                const n = Number(results.score);
                assert.equal(results.rating, n > 250 ? '人間か？' : n > 130 ? 'なかなかです' : n > 60 ? '人並みですね' : '猿並みですね');
                await act(page);
                await waitUntil('the ended state', () => page.evaluate(() => document.querySelector('#ended')?.dataset.status));
                assert.equal(await page.evaluate(() => document.querySelector('#ended').dataset.status), '0');
                assert.equal(await isShown(page, 'Form2'), false, 'the results window is gone');
                assert.deepEqual(await page.printed(), [], 'nothing printed');
                await page.close();
            });
        }
    });
}
