// The page's drawing and chrome: builds the game's two windows from the design the program hands
// over (sizes in CSS pixels), does what the program's C++ asks, and hands it every event as the
// browser gives it. Which key types what, where the focus goes, which window a close closes and
// when the page has ended are the C++'s to decide (ui/web/webwindows.cpp).
'use strict';

const VorkPage = (() => {
    const FORM1 = 0;
    const desktop = document.getElementById('desktop');
    let program = null;   // the Emscripten module: its _vork_* entries
    let design = null;
    let defaultFamily = 'sans-serif';
    const frames = [null, null];
    const touchKeys = new Map(); // the on-screen keys by their labels
    const controls = [new Map(), new Map()];
    const layers = [null, null]; // each window's pictures, on one canvas
    const posts = new MessageChannel();
    const music = new VorkMusic((bytes) => cleanPiece(bytes));

    // The desktop's colour for a role of the design, as the browser's system colours give it.
    const ROLE_COLOURS = {
        controlFace: 'ButtonFace', controlText: 'ButtonText', windowText: 'CanvasText',
    };
    function colour(c, fallback) {
        if (c.role === 'own') return `rgb(${c.rgb.join(',')})`;
        return ROLE_COLOURS[c.role] || fallback;
    }

    // The scale the program fitted the windows with: CSS pixels and device pixels per design
    // pixel (the desktop's coordinates are design pixels).
    let cssPerPixel = 1;
    let devicePerPixel = window.devicePixelRatio || 1;
    // Places land on whole device pixels, so that a car picture's pixels map onto whole device
    // pixels (image-rendering: pixelated), never blended with their neighbours.
    const snap = (pixels) => Math.round(pixels * devicePerPixel) / devicePerPixel;
    const snapCss = (css) => Math.round(css * devicePixelRatio) / devicePixelRatio;
    function alignClient(frame) {
        const client = frame.querySelector('.client').getBoundingClientRect();
        const left = parseFloat(frame.style.left) || 0;
        const top = parseFloat(frame.style.top) || 0;
        frame.style.left = `${left + (snapCss(client.left) - client.left) / cssPerPixel}px`;
        frame.style.top = `${top + (snapCss(client.top) - client.top) / cssPerPixel}px`;
    }

    // A window's pictures, drawn together on one canvas over its client area at the device's own
    // pixels for the current scale, each picture pixel onto whole device pixels (nearest
    // neighbour), so that the browser never scales them again. Drawn again at the next animation
    // frame after a change, once however many changes the frame had.
    function makePictures(client, width, height) {
        const canvas = document.createElement('canvas');
        canvas.className = 'pictures';
        client.append(canvas);
        return {canvas, width, height, list: [], byName: new Map(), due: false};
    }
    function drawPictures(layer) {
        const {canvas} = layer;
        const width = Math.round(layer.width * devicePerPixel);
        const height = Math.round(layer.height * devicePerPixel);
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
            canvas.style.width = `${width / devicePerPixel}px`;
            canvas.style.height = `${height / devicePerPixel}px`;
        }
        const context = canvas.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.clearRect(0, 0, width, height);
        const at = (pixels) => Math.round(pixels * devicePerPixel);
        for (const picture of layer.list) { // from the lowest up
            if (!picture.visible || !picture.source.complete || !picture.source.naturalWidth) continue;
            context.drawImage(picture.source, at(picture.left), at(picture.top), at(picture.width), at(picture.height));
        }
    }
    function redrawPictures(layer) {
        if (layer.due) return;
        layer.due = true;
        requestAnimationFrame(() => {
            layer.due = false;
            if (layer.canvas.isConnected) drawPictures(layer);
        });
    }

    function fontOf(face) {
        // The design's face is the subset the page carries, under the design's own name.
        return face ? `${face.weight} ${face.size}px "${face.family}"` : `400 12px ${defaultFamily}`;
    }

    function makeControl(control, index, count, windowIndex) {
        const box = control.box;
        let element;
        switch (control.kind) {
        case 'label':
            element = document.createElement('div');
            element.className = `label ${control.align}`;
            element.textContent = control.text;
            element.style.font = fontOf(control.face);
            if (control.border) element.classList.add('sunken');
            if (control.fitsText) {
                element.classList.add('fits');
            } else {
                element.style.width = `${box.width}px`;
                element.style.height = `${box.height}px`;
            }
            element.style.color = colour(control.fore, 'CanvasText');
            if (control.back.role !== 'default') element.style.background = colour(control.back);
            break;
        case 'shape':
            element = document.createElement('div');
            element.className = 'shape';
            element.style.width = `${box.width}px`;
            element.style.height = `${box.height}px`;
            element.style.background = colour(control.back);
            element.style.borderColor = colour(control.fore, 'CanvasText');
            break;
        case 'button':
            element = document.createElement('button');
            element.className = 'control';
            element.type = 'button';
            element.textContent = control.text;
            element.style.font = fontOf(control.face);
            element.style.width = `${box.width}px`;
            element.style.height = `${box.height}px`;
            element.tabIndex = 0;
            // Mouse, touch and the keyboard (Space or Enter on the focused button) all click.
            element.addEventListener('click', () => {
                program.ccall('vork_click', null, ['number', 'string'], [windowIndex, control.name]);
            });
            break;
        default:
            return null; // the timer is the flow's pace, never drawn
        }
        element.dataset.name = control.name;
        element.style.left = `${snap(box.left)}px`;
        element.style.top = `${snap(box.top)}px`;
        element.style.zIndex = String(count - index); // the first lies on top
        return element;
    }

    function makeFrame(windowDesign, onClose) {
        const frame = document.createElement('div');
        frame.className = 'frame';
        frame.dataset.window = windowDesign.name;
        const bar = document.createElement('div');
        bar.className = 'titlebar';
        const icon = document.createElement('img');
        icon.src = `${windowDesign.icon}.png`;
        icon.alt = '';
        icon.draggable = false;
        const caption = document.createElement('span');
        caption.className = 'caption';
        caption.textContent = windowDesign.caption;
        const close = document.createElement('button');
        close.className = 'closebox';
        close.type = 'button';
        close.tabIndex = -1;
        close.setAttribute('aria-label', 'close');
        close.addEventListener('click', onClose);
        bar.append(icon, caption, close);
        const client = document.createElement('div');
        client.className = 'client';
        client.tabIndex = -1;
        client.style.width = `${windowDesign.width}px`;
        client.style.height = `${windowDesign.height}px`;
        client.style.background = colour(windowDesign.background, 'ButtonFace');
        client.style.color = 'ButtonText';
        frame.append(bar, client);
        return {frame, client};
    }

    // A key on the screen: its presses and releases handed on as they come, nothing else of the
    // touch (no focus, no scrolling, no menu on a long press).
    function makeTouchKey(label) {
        const key = document.createElement('button');
        key.type = 'button';
        key.className = 'touchkey';
        key.tabIndex = -1;
        key.textContent = label;
        key.dataset.key = label;
        const press = (down) => program.ccall('vork_touch_key', null, ['string', 'number'], [label, down ? 1 : 0]);
        key.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            key.setPointerCapture(event.pointerId);
            press(true);
        });
        for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
            key.addEventListener(type, () => press(false));
        }
        key.addEventListener('contextmenu', (event) => event.preventDefault());
        return key;
    }

    const vork = {
        make(w) {
            const windowDesign = design.windows[w];
            const {frame, client} = makeFrame(windowDesign, () => program._vork_close(w));
            const count = windowDesign.controls.length;
            windowDesign.controls.forEach((control, index) => {
                if (control.kind === 'picture') {
                    if (!layers[w]) {
                        layers[w] = makePictures(client, windowDesign.width, windowDesign.height);
                        layers[w].canvas.style.zIndex = String(count - index); // the topmost picture's place
                    }
                    const layer = layers[w];
                    const picture = {left: control.box.left, top: control.box.top, width: control.box.width,
                        height: control.box.height, visible: control.visible, source: pictureFile(`${control.picture}.bmp`)};
                    if (!picture.source.complete) {
                        picture.source.addEventListener('load', () => { if (layer.canvas.isConnected) drawPictures(layer); });
                    }
                    layer.list.unshift(picture); // the first lies on top, so is drawn last
                    layer.byName.set(control.name, picture);
                    return;
                }
                const element = makeControl(control, index, count, w);
                if (element) {
                    client.append(element);
                    controls[w].set(control.name, element);
                }
            });
            if (layers[w]) drawPictures(layers[w]);
            frames[w] = frame;
            desktop.append(frame);
        },
        show(w) { frames[w].classList.add('shown'); },
        move(w, left, top) {
            frames[w].style.left = `${left}px`;
            frames[w].style.top = `${top}px`;
            alignClient(frames[w]);
        },
        destroy(w) {
            if (frames[w]) frames[w].remove();
            frames[w] = null;
            controls[w].clear();
            layers[w] = null;
        },
        setText(w, name, text) {
            const element = controls[w].get(name);
            if (element) element.textContent = text;
        },
        setPicture(name, left, top, visible) {
            const layer = layers[FORM1];
            const picture = layer && layer.byName.get(name);
            if (!picture) return;
            Object.assign(picture, {left, top, visible});
            redrawPictures(layer);
        },
        fit(css, device) {
            cssPerPixel = css;
            devicePerPixel = device;
            desktop.style.transform = `scale(${css})`;
            desktop.style.width = `${document.documentElement.clientWidth / css}px`;
            desktop.style.height = `${document.documentElement.clientHeight / css}px`;
            for (const layer of layers) if (layer) drawPictures(layer);
            frames.forEach((frame) => { if (frame) alignClient(frame); });
        },
        screenWidth() { return document.documentElement.clientWidth; },
        screenHeight() { return document.documentElement.clientHeight; },
        outerWidth(w) { return frames[w] ? frames[w].offsetWidth : 0; },
        outerHeight(w) { return frames[w] ? frames[w].offsetHeight : 0; },
        post() { posts.port1.postMessage(0); },
        focus(w, name) {
            const target = name ? controls[w].get(name) : frames[w].querySelector('.client');
            target.focus({preventScroll: true});
        },
        placeTouchKey(label, left, top, width, height, visible) {
            let key = touchKeys.get(label);
            if (!key) {
                key = makeTouchKey(label);
                touchKeys.set(label, key);
                desktop.append(key);
            }
            Object.assign(key.style, {left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`});
            key.hidden = !visible;
        },
        armRepeat(milliseconds, generation) {
            setTimeout(() => program._vork_repeat(generation), milliseconds);
        },
        armTimer(milliseconds, generation) {
            setTimeout(() => program._vork_timer(generation), milliseconds);
        },
        watchFirstFrame() {
            // Reported from the next turn of the loop once the frame is out.
            requestAnimationFrame(() => setTimeout(() => program._vork_first_frame(), 0));
        },
        showError(text) { showError(text); },
        hideError() { document.getElementById('error').remove(); },
        showEnded(status) { showEnded(status); },
        reload() { location.reload(); },
        music,
        musicWork(command, open) {
            music.work(command, open, () => program._vork_music_open_failed(open));
        },
    };
    posts.port2.onmessage = () => program._vork_run_posted();

    function showError(text) {
        const modal = document.createElement('div');
        modal.className = 'modal';
        modal.id = 'error';
        const dismiss = () => program._vork_error_dismissed();
        const {frame, client} = makeFrame({name: 'error', caption: design.title,
            icon: design.windows[FORM1].icon, width: '', height: '', background: {role: 'controlFace'}},
            dismiss);
        client.className = 'body';
        client.style.width = client.style.height = '';
        const message = document.createElement('div');
        message.className = 'message';
        message.textContent = text;
        const ok = document.createElement('button');
        ok.type = 'button';
        ok.textContent = design.ok;
        ok.addEventListener('click', dismiss);
        client.append(message, ok);
        modal.append(frame);
        document.body.append(modal);
        ok.focus();
    }

    function showEnded(status) {
        const panel = document.createElement('div');
        panel.id = 'ended';
        panel.dataset.status = String(status);
        panel.style.fontFamily = defaultFamily;
        const message = document.createElement('div');
        message.textContent = design.ended;
        const again = document.createElement('button');
        again.type = 'button';
        again.textContent = design.again;
        again.addEventListener('click', () => program._vork_again());
        panel.append(message, again);
        document.body.append(panel);
        again.focus();
    }

    // f1.mid's bytes handed to the program's reader: the clean piece's, or null for none.
    function cleanPiece(bytes) {
        program.HEAPU8.set(bytes, program._vork_piece_buffer(bytes.length));
        const length = program._vork_take_piece();
        if (!length) return null;
        const start = program._vork_piece();
        return program.HEAPU8.slice(start, start + length).buffer;
    }

    // Every key as the browser names it; the program says whether the page keeps it.
    function onKeyDown(event) {
        const kept = program.ccall('vork_key', 'number',
            ['string', 'string', 'boolean', 'boolean', 'boolean', 'boolean', 'boolean'],
            [event.key, event.code, event.ctrlKey, event.altKey, event.metaKey, event.repeat, event.isComposing]);
        if (kept) event.preventDefault();
    }

    // Where the focus went: a window's control by name, its client area (''), or elsewhere (-1).
    function onFocusIn(event) {
        const frame = event.target.closest ? event.target.closest('.frame') : null;
        const w = frame ? frames.indexOf(frame) : -1;
        const name = w >= 0 && event.target.dataset.name ? event.target.dataset.name : '';
        program.ccall('vork_focus_moved', null, ['number', 'string'], [w, name]);
    }

    async function loadFaces() {
        const families = new Set();
        for (const w of design.windows) {
            for (const control of w.controls) if (control.face) families.add(control.face.family);
        }
        // Where the page's own default face lacks a Japanese glyph, the carried face has it.
        for (const family of families) defaultFamily = `sans-serif, "${family}"`;
        desktop.style.fontFamily = defaultFamily;
        await Promise.all([...families].map(async (family) => {
            try {
                // Drawn in the page's own faces until it comes, never invisible meanwhile.
                const face = new FontFace(family, 'url(gothic.woff2)', {display: 'swap'});
                document.fonts.add(face);
                await face.load();
            } catch (e) {
                // The text falls back to the page's own faces.
            }
        }));
    }

    // A picture file's image, one for the page's life: the cars draw the very images decoded
    // before the first frame.
    const pictures = new Map();
    function pictureFile(name) {
        if (!pictures.has(name)) {
            const image = new Image();
            image.src = name;
            pictures.set(name, image);
        }
        return pictures.get(name);
    }
    // The pictures the design names, decoded before the first frame so that the cars are in it
    // (index.html asked for them at once); the icon's too, so that the frames' copies find it ready.
    async function loadPictures() {
        const names = new Set();
        for (const w of design.windows) {
            names.add(`${w.icon}.png`);
            for (const control of w.controls) if (control.kind === 'picture') names.add(`${control.picture}.bmp`);
        }
        // A missing picture is a missing car, as ever.
        await Promise.all([...names].map((name) => pictureFile(name).decode().catch(() => {})));
    }

    // The program could not load or start (a file missing or corrupt, refused from the disk, no
    // WebAssembly): the words in index.html, as they fit where the page was opened from.
    function failed() {
        desktop.remove();
        const words = document.getElementById('failed');
        words.classList.toggle('from-disk', location.protocol === 'file:');
        words.hidden = false;
    }

    async function start() {
        try {
            if (typeof WebAssembly !== 'object' || typeof VorkRace !== 'function') throw new Error('no program');
            await run();
        } catch (e) {
            failed();
        }
    }

    async function run() {
        program = await VorkRace({vork});
        design = JSON.parse(program.UTF8ToString(program._vork_design()));
        document.title = design.title;
        const icon = document.querySelector('link[rel=icon]');
        icon.href = `${design.windows[FORM1].icon}.png`;
        document.addEventListener('keydown', onKeyDown, true);
        document.addEventListener('pointerdown', () => program._vork_pointer_down(), true);
        document.addEventListener('focusin', onFocusIn);
        // The window waits for its pictures, not for the face.
        loadFaces();
        await loadPictures();
        // A resize, a rotation or a zoom (the device pixel ratio, watched for its next change).
        window.addEventListener('resize', () => program._vork_viewport_changed());
        const watchRatio = () => {
            matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
                program._vork_viewport_changed();
                watchRatio();
            }, {once: true});
        };
        watchRatio();
        const coarse = matchMedia('(pointer: coarse)');
        const pointer = () => program._vork_coarse_pointer(coarse.matches ? 1 : 0);
        coarse.addEventListener('change', pointer);
        pointer();
        window.focus();
        desktop.focus({preventScroll: true});
        program._vork_start();
    }

    return {start};
})();
