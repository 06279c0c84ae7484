// The page's window system: builds the game's two windows from the design the program hands over
// (sizes in CSS pixels), draws what the flow asks, and passes the page's events to the flow.
'use strict';

const VorkPage = (() => {
    const FORM1 = 0, FORM2 = 1;
    const desktop = document.getElementById('desktop');
    let program = null;   // the Emscripten module: its _vork_* entries
    let design = null;
    let defaultFamily = 'sans-serif';
    const frames = [null, null];
    const controls = [new Map(), new Map()];
    let errorOpen = false;
    let endedStatus = null;   // set once the flow ends the program
    let pendingEnd = null;    // an end asked for while the error box is up
    let firstFrameAsked = false;
    const posts = new MessageChannel();
    const music = new VorkMusic();

    // The desktop's colour for a role of the design, as the browser's system colours give it.
    const ROLE_COLOURS = {
        controlFace: 'ButtonFace', controlText: 'ButtonText', windowText: 'CanvasText',
    };
    function colour(c, fallback) {
        if (c.role === 'own') return `rgb(${c.rgb.join(',')})`;
        return ROLE_COLOURS[c.role] || fallback;
    }

    // Places land on whole device pixels, so that a car picture's pixels map onto whole device
    // pixels (image-rendering: pixelated) at any devicePixelRatio, never blended with their
    // neighbours.
    const snap = (css) => Math.round(css * devicePixelRatio) / devicePixelRatio;
    function alignClient(frame) {
        const client = frame.querySelector('.client').getBoundingClientRect();
        const left = parseFloat(frame.style.left) || 0;
        const top = parseFloat(frame.style.top) || 0;
        frame.style.left = `${left + snap(client.left) - client.left}px`;
        frame.style.top = `${top + snap(client.top) - client.top}px`;
    }

    function fontOf(face) {
        // The design's face is the subset the page carries, under the design's own name.
        return face ? `${face.weight} ${face.size}px "${face.family}"` : `400 12px ${defaultFamily}`;
    }

    function makeControl(control, index, count, windowIndex) {
        const box = control.box;
        let element;
        switch (control.kind) {
        case 'picture': {
            // Drawn into a canvas of the device's own pixels, each picture pixel onto whole
            // device pixels (nearest neighbour), so that the browser never scales it again.
            element = document.createElement('canvas');
            element.className = 'picture';
            const width = Math.round(box.width * devicePixelRatio);
            const height = Math.round(box.height * devicePixelRatio);
            element.width = width;
            element.height = height;
            element.style.width = `${width / devicePixelRatio}px`;
            element.style.height = `${height / devicePixelRatio}px`;
            element.classList.toggle('hidden', !control.visible);
            const source = new Image();
            source.onload = () => {
                const context = element.getContext('2d');
                context.imageSmoothingEnabled = false;
                context.drawImage(source, 0, 0, width, height);
            };
            source.src = `${control.picture}.bmp`;
            element.dataset.src = source.src;
            break;
        }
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
            element.addEventListener('click', () => { gesture(); program._vork_quit_click(); });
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
        close.addEventListener('click', () => { gesture(); onClose(); });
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

    const vork = {
        make(w) {
            const windowDesign = design.windows[w];
            const {frame, client} = makeFrame(windowDesign, () => program._vork_close(w));
            const count = windowDesign.controls.length;
            windowDesign.controls.forEach((control, index) => {
                const element = makeControl(control, index, count, w);
                if (element) {
                    client.append(element);
                    controls[w].set(control.name, element);
                }
            });
            frames[w] = frame;
            desktop.append(frame);
        },
        show(w) {
            const frame = frames[w];
            if (w === FORM2 && !frame.dataset.placed) {
                // Placed as a window manager places a new window: centred on the screen.
                frame.style.left = `${Math.trunc((vork.screenWidth() - frame.offsetWidth) / 2)}px`;
                frame.style.top = `${Math.trunc((vork.screenHeight() - frame.offsetHeight) / 2)}px`;
                alignClient(frame);
            }
            frame.classList.add('shown');
            if (w === FORM1) {
                frame.querySelector('.client').focus({preventScroll: true});
                if (!firstFrameAsked) {
                    firstFrameAsked = true;
                    requestAnimationFrame(() => {
                        window.vorkFirstFrameAt = performance.now();
                        // Reported from the next turn of the loop, once the frame is out.
                        setTimeout(() => {
                            program._vork_first_frame();
                            music.prepare(); // the synth loads behind the race, not before it
                        }, 0);
                    });
                }
            } else {
                // The only control that takes the focus; not the default button.
                const button = [...controls[w].values()].find((e) => e.tagName === 'BUTTON');
                if (button) button.focus({preventScroll: true});
            }
        },
        move(w, left, top) {
            frames[w].style.left = `${left}px`;
            frames[w].style.top = `${top}px`;
            frames[w].dataset.placed = '1';
            alignClient(frames[w]);
        },
        destroy(w) {
            if (frames[w]) frames[w].remove();
            frames[w] = null;
            controls[w].clear();
        },
        setText(w, name, text) {
            const element = controls[w].get(name);
            if (element) element.textContent = text;
        },
        setSprite(name, left, top, visible) {
            const element = controls[FORM1].get(name);
            if (!element) return;
            element.style.left = `${snap(left)}px`;
            element.style.top = `${snap(top)}px`;
            element.classList.toggle('hidden', !visible);
        },
        screenWidth() { return document.documentElement.clientWidth; },
        screenHeight() { return document.documentElement.clientHeight; },
        outerWidth(w) { return frames[w] ? frames[w].offsetWidth : 0; },
        outerHeight(w) { return frames[w] ? frames[w].offsetHeight : 0; },
        post() { posts.port1.postMessage(0); },
        armTimer(milliseconds, generation) {
            // Never early by the browser's whole milliseconds; the pace catches up a late one.
            setTimeout(() => program._vork_timer(generation), Math.ceil(milliseconds));
        },
        showError(text) { showError(text); },
        endProgram(status) {
            if (errorOpen) {
                pendingEnd = status;
            } else {
                showEnded(status);
            }
        },
        commandSent(text) {
            if (typeof window.vorkRecord === 'function') window.vorkRecord(text);
        },
        musicWork(command, open) {
            music.work(command, open, () => program._vork_music_open_failed(open));
        },
    };
    posts.port2.onmessage = () => program._vork_run_posted();

    function showError(text) {
        errorOpen = true;
        const modal = document.createElement('div');
        modal.className = 'modal';
        modal.id = 'error';
        const dismiss = () => {
            modal.remove();
            errorOpen = false;
            if (pendingEnd !== null) showEnded(pendingEnd);
        };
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
        endedStatus = status;
        music.shutdown();
        for (const w of [FORM1, FORM2]) vork.destroy(w);
        const panel = document.createElement('div');
        panel.id = 'ended';
        panel.dataset.status = String(status);
        panel.style.fontFamily = defaultFamily;
        const message = document.createElement('div');
        message.textContent = design.ended;
        const again = document.createElement('button');
        again.type = 'button';
        again.textContent = design.again;
        again.addEventListener('click', () => location.reload());
        panel.append(message, again);
        document.body.append(panel);
        again.focus();
    }

    // The first key or touch lets the page sound.
    function gesture() { music.unlock(); }

    const NAMED_KEYS = {Enter: 13, Backspace: 8, Tab: 9, Escape: 27};

    function onKeyDown(event) {
        gesture();
        if (endedStatus !== null || errorOpen) return;
        const active = frames[FORM1] ? FORM1 : frames[FORM2] ? FORM2 : -1;
        if (event.altKey && event.key === 'F4' && active >= 0) {
            event.preventDefault(); // the window's close, from the keyboard
            program._vork_close(active);
            return;
        }
        if (active === FORM2) {
            if (event.key === 'Tab') event.preventDefault(); // 終了 is the only stop
            return;
        }
        if (active !== FORM1 || event.isComposing || event.altKey || event.metaKey) return;
        let codes = null;
        if (event.key in NAMED_KEYS) {
            codes = [NAMED_KEYS[event.key]];
        } else if ([...event.key].length === 1) {
            const unit = event.key.charCodeAt(0);
            // Control and a letter types its control character, as the desktops' keyboards do.
            if (event.ctrlKey && /^[a-z@[\\\]^_]$/i.test(event.key)) {
                codes = [unit & 0x1f];
            } else {
                codes = [...Array(event.key.length).keys()].map((i) => event.key.charCodeAt(i));
            }
        }
        if (!codes) return;
        if (!event.ctrlKey) event.preventDefault(); // Tab, Backspace and the rest stay the game's
        for (const code of codes) program._vork_key(code);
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
                const face = new FontFace(family, 'url(gothic.woff2)');
                document.fonts.add(face);
                await face.load();
            } catch (e) {
                // The text falls back to the page's own faces.
            }
        }));
    }

    async function start() {
        program = await VorkRace({vork});
        design = JSON.parse(program.UTF8ToString(program._vork_design()));
        document.title = design.title;
        const icon = document.querySelector('link[rel=icon]');
        icon.href = `${design.windows[FORM1].icon}.png`;
        document.addEventListener('keydown', onKeyDown, true);
        document.addEventListener('pointerdown', gesture, true);
        await loadFaces();
        window.focus();
        desktop.focus({preventScroll: true});
        program._vork_start();
    }

    // What the synth gives out now, for the page's tests: a peak of the last samples.
    window.vorkMusicLevel = () => music.level();

    return {start};
})();
