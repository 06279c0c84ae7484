// The page in the two engines besides Chromium, behind one small interface: Firefox ESR driven by
// puppeteer-core over WebDriver BiDi, and WebKitGTK's MiniBrowser driven by WebKitWebDriver over
// classic WebDriver (plain HTTP). Each browser gets servers of the test's own: a PulseAudio with a
// null sink (without a sound server Firefox's AudioContext stays suspended) and, for WebKit, an Xvfb.
'use strict';

const {spawn, execFile} = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const modules = process.env.VORK_WEB_NODE_MODULES ||
    path.resolve(__dirname, '../../build/web/ui/web/node/node_modules');
const FIREFOX = process.env.VORK_FIREFOX || '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.VORK_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const MINIBROWSER = process.env.VORK_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const SLOW = 30000; // for a server or browser to start on a busy machine

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls until check() gives something truthy, which it returns; the error names what was awaited
// and what was last seen (describe(last value)).
async function waitUntil(what, check, {timeout = 20000, every = 25, describe = JSON.stringify} = {}) {
    const until = Date.now() + timeout;
    let last;
    for (;;) {
        last = await check();
        if (last) return last;
        if (Date.now() > until) throw new Error(`waited ${timeout} ms for ${what}; last seen: ${describe(last)}`);
        await pause(every);
    }
}

// Processes of the test's own, each browser's in its list, stopped at its end; should the test
// itself be killed, they die with it (setpriv's parent-death signal).
const everyStarted = [];
function start(started, command, args, options) {
    const child = spawn('setpriv', ['--pdeathsig', 'KILL', '--', command, ...args], {stdio: ['ignore', 'ignore', 'pipe'], ...options});
    child.output = '';
    child.stderr?.on('data', (data) => { child.output = (child.output + data).slice(-4000); });
    child.on('error', (error) => {
        child.failed = true;
        child.output += `\n${error.message}`;
    });
    started.push(child);
    everyStarted.push(child);
    return child;
}
function stop(started) {
    for (const child of started.splice(0)) {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
}
process.on('exit', () => stop(everyStarted));
const gone = (child) => child.failed || child.exitCode !== null || child.signalCode !== null;

const run = (command, args, env) => new Promise((resolve) => execFile(command, args, {env, timeout: SLOW},
    (error, stdout) => resolve(error ? '' : stdout)));

// A folder for one browser's servers, its home and runtime directories; removed at the end, or
// by the next test if this one was killed outright (its servers died with it, its folder did not).
function privateDir() {
    for (const name of fs.readdirSync(os.tmpdir()).filter((n) => n.startsWith('vork-engine-'))) {
        const folder = path.join(os.tmpdir(), name);
        let owner;
        try {
            owner = fs.readFileSync(path.join(folder, 'owner'), 'utf8');
        } catch {
            continue;
        }
        if (!fs.existsSync(`/proc/${Number(owner)}`)) fs.rmSync(folder, {recursive: true, force: true});
    }
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vork-engine-'));
    process.on('exit', () => fs.rmSync(dir, {recursive: true, force: true}));
    fs.writeFileSync(path.join(dir, 'owner'), String(process.pid));
    fs.mkdirSync(path.join(dir, 'run'), {mode: 0o700});
    fs.mkdirSync(path.join(dir, 'home'));
    return dir;
}

// A PulseAudio of the test's own with one null sink; the environment that reaches it.
async function startPulse(started, dir) {
    const socket = path.join(dir, 'run', 'pulse', 'native');
    const env = {...process.env, HOME: path.join(dir, 'home'), XDG_RUNTIME_DIR: path.join(dir, 'run'),
        PULSE_RUNTIME_PATH: path.join(dir, 'run', 'pulse'), PULSE_SERVER: `unix:${socket}`};
    // Root may run a per-user server only by saying so; nothing but the sink and its socket.
    const pulse = start(started, 'pulseaudio', ['-n', '--daemonize=no', '--system=no', '--exit-idle-time=-1',
        '--use-pid-file=no', '--realtime=no', '--high-priority=no', '--log-target=stderr',
        '-L', 'module-null-sink sink_name=vork rate=44100',
        '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`], {env});
    await waitUntil('the test\'s PulseAudio and its null sink', async () => {
        if (gone(pulse)) throw new Error(`pulseaudio ended: ${pulse.output}`);
        return (await run('pactl', ['info'], env)).includes('Default Sink: vork');
    }, {timeout: SLOW, every: 50});
    return env;
}

// An Xvfb of the test's own, reached only with its cookie; the environment that reaches it.
async function startX(started, dir, env) {
    const auth = path.join(dir, 'Xauthority');
    const field = (bytes) => Buffer.concat([Buffer.from([bytes.length >> 8, bytes.length & 255]), bytes]);
    // One cookie for any display number (family FamilyWild): the number is known only once it runs.
    fs.writeFileSync(auth, Buffer.concat([Buffer.from([0xff, 0xff]), field(Buffer.alloc(0)), field(Buffer.alloc(0)),
        field(Buffer.from('MIT-MAGIC-COOKIE-1')), field(crypto.randomBytes(16))]));
    const x = start(started, 'Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp',
        '-auth', auth, '-noreset'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
    const display = await new Promise((resolve, reject) => {
        let number = '';
        const timer = setTimeout(() => reject(new Error(`waited ${SLOW} ms for Xvfb to start: ${x.output}`)), SLOW);
        x.stdio[3].on('data', (data) => {
            number += data;
            if (!number.endsWith('\n')) return;
            clearTimeout(timer);
            resolve(number.trim());
        });
        for (const event of ['exit', 'error']) x.on(event, () => reject(new Error(`Xvfb ended: ${x.output}`)));
    });
    return {...env, DISPLAY: `:${display}`, XAUTHORITY: auth};
}

// No session bus: left unset, the browsers' libraries would try to launch one themselves.
const noBus = (dir) => `unix:path=${path.join(dir, 'run', 'no-session-bus')}`;

// The page's state as a function run in it: the same text goes to either engine.
const inPage = (fn, args) => `return (${fn}).apply(null, ${JSON.stringify(args)});`;

// Firefox ESR, headless, over WebDriver BiDi. What it prints is what BiDi's log entries give
// puppeteer: the page's console calls and its uncaught errors (a worker's or worklet's own
// lines and the browser's network messages do not come as log entries).
async function firefox(started) {
    const puppeteer = require(path.join(modules, 'puppeteer-core'));
    const dir = privateDir();
    const env = {...await startPulse(started, dir), DBUS_SESSION_BUS_ADDRESS: noBus(dir)};
    const browser = await puppeteer.launch({browser: 'firefox', executablePath: FIREFOX, headless: true,
        protocol: 'webDriverBiDi', env, timeout: SLOW});
    return {
        async open(url, viewport) {
            const page = await browser.newPage();
            const printed = [];
            page.on('console', (message) => printed.push(`${message.type()}: ${message.text()}`));
            page.on('pageerror', (error) => printed.push(`pageerror: ${error.message}`));
            await page.setViewport(viewport);
            await page.goto(url);
            return {
                evaluate: (fn, ...args) => page.evaluate(new Function(inPage(fn, args))),
                type: (character) => page.keyboard.type(character),
                press: (key) => page.keyboard.press(key),
                click: (selector) => page.click(selector),
                screenshot: async () => Buffer.from(await page.screenshot({type: 'png'})),
                printed: () => printed.slice(),
                close: () => page.close(),
            };
        },
        async close() {
            await browser.close();
            stop(started);
        },
    };
}

// What a page printed in WebKit: classic WebDriver has no log of its own (this driver has no
// BiDi, and MiniBrowser writes no console lines in automation), so the test's server puts this
// hook before the page's scripts. It sees the page's console calls, its uncaught errors and
// rejections and its elements' failed loads; not a worker's or worklet's own lines, nor what the
// engine says itself.
const CONSOLE_HOOK = `<script>(() => {
    const printed = window.vorkTestPrinted = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug', 'trace', 'dir', 'dirxml', 'table']) {
        const original = console[level];
        console[level] = function (...args) {
            printed.push(level + ': ' + args.map(String).join(' '));
            return original.apply(this, args);
        };
    }
    const assert = console.assert;
    console.assert = function (condition, ...args) {
        if (!condition) printed.push('assert: ' + args.map(String).join(' '));
        return assert.call(this, condition, ...args);
    };
    addEventListener('error', (event) => printed.push(event.target === window
        ? 'pageerror: ' + event.message : 'failed load: ' + (event.target.src || event.target.href)), true);
    addEventListener('unhandledrejection', (event) => printed.push('pageerror: ' + event.reason));
})();</script>`;

async function freePort() {
    return new Promise((resolve) => {
        const server = net.createServer().listen(0, '127.0.0.1', () => {
            const {port} = server.address();
            server.close(() => resolve(port));
        });
    });
}

// WebKitGTK's MiniBrowser under WebKitWebDriver, over classic WebDriver from Node's fetch.
async function webkit(started) {
    const dir = privateDir();
    const env = {...await startX(started, dir, await startPulse(started, dir)), DBUS_SESSION_BUS_ADDRESS: noBus(dir)};
    const port = await freePort();
    const driver = start(started, WEBKIT_DRIVER, [`--port=${port}`], {env});
    const base = `http://127.0.0.1:${port}`;
    async function call(method, route, body) {
        const response = await fetch(base + route, {method, headers: {'Content-Type': 'application/json'},
            body: body === undefined ? undefined : JSON.stringify(body)});
        const {value} = await response.json();
        if (!response.ok) throw new Error(`WebDriver ${method} ${route}: ${value.error}: ${value.message}`);
        return value;
    }
    await waitUntil('WebKitWebDriver to answer', async () => {
        if (gone(driver)) throw new Error(`WebKitWebDriver ended: ${driver.output}`);
        return call('GET', '/status').then(() => true, () => false);
    }, {timeout: SLOW});
    const {sessionId} = await call('POST', '/session', {capabilities: {alwaysMatch: {
        'webkitgtk:browserOptions': {binary: MINIBROWSER, args: ['--automation']}}}});
    const session = `/session/${sessionId}`;
    const execute = (fn, ...args) => call('POST', `${session}/execute/sync`, {script: inPage(fn, args), args: []});
    const keys = (...actions) => call('POST', `${session}/actions`,
        {actions: [{type: 'key', id: 'keyboard', actions}]});
    const KEYS = {Enter: '\uE007'}; // WebDriver's code for a key that is no character
    return {
        async open(url, viewport) {
            // One window serves each page in turn; its size is the viewport's and MiniBrowser's
            // own toolbar's.
            let rect = {width: viewport.width, height: viewport.height};
            for (let tries = 1; ; tries++) {
                await call('POST', `${session}/window/rect`, rect);
                const inner = await execute(() => [innerWidth, innerHeight]);
                if (inner[0] === viewport.width && inner[1] === viewport.height) break;
                if (tries === 3) throw new Error(`MiniBrowser's viewport is ${inner.join('×')} in a window of ${rect.width}×${rect.height}`);
                rect = {width: rect.width + viewport.width - inner[0], height: rect.height + viewport.height - inner[1]};
            }
            await call('POST', `${session}/url`, {url});
            const press = (key) => keys({type: 'keyDown', value: KEYS[key] || key}, {type: 'keyUp', value: KEYS[key] || key});
            return {
                evaluate: execute,
                type: press,
                press,
                async click(selector) {
                    const element = await call('POST', `${session}/element`, {using: 'css selector', value: selector});
                    await call('POST', `${session}/element/${Object.values(element)[0]}/click`, {});
                },
                screenshot: async () => Buffer.from(await call('GET', `${session}/screenshot`), 'base64'),
                printed: () => execute(() => window.vorkTestPrinted ? window.vorkTestPrinted.slice() : ['no console hook']),
                close: () => call('POST', `${session}/url`, {url: 'about:blank'}),
            };
        },
        async close() {
            await call('DELETE', session);
            stop(started);
        },
        consoleHook: CONSOLE_HOOK,
    };
}

// A browser and its servers: what of them started goes again if the rest cannot start.
const launcher = (launch) => async () => {
    const started = [];
    try {
        return await launch(started);
    } catch (error) {
        stop(started);
        throw error;
    }
};
const ENGINES = {firefox: launcher(firefox), webkit: launcher(webkit)};

module.exports = {ENGINES, waitUntil};
