// The page's player of the music commands' work: f1.mid on FluidSynth (js-synthesizer) with the
// page's own SoundFont. The commands were answered already by the alias rules, and the piece is
// what the desktops' reader made of the file (handed in as `clean`); everything here fails in
// silence, as the desktops' players do.
'use strict';

let musicArrived;

class VorkMusic {
    // Settles once every file of the music has come or failed.
    static arrived = new Promise((resolve) => { musicArrived = resolve; });

    static OPEN = 0;
    static PLAY = 1;
    static STOP = 2;
    static CLOSE = 3;

    constructor(clean) {
        this.clean = clean;        // f1.mid's bytes to the clean piece, or to null for none
        this.loop = false;         // the piece begins again at its end
        this.context = null;
        this.synth = null;
        this.files = null;         // a promise of the synth's files, or of null: asked by prepare
        this.ready = null;         // a promise of the synth with its SoundFont, or of null
        this.unlocked = false;     // the player's first gesture came: the page may sound
        this.open = 0;             // the open whose piece the player holds (0: none)
        this.loaded = null;        // a promise that the piece of `open` is in the player
        this.playing = false;      // a play came for the piece of `open`
        this.over = false;
        this.fetched = null;
        // Loads wait for the synth, which only exists once both its files and a gesture came.
        this.synthWait = new Promise((resolve) => { this.synthCame = resolve; });
        this.filesWait = new Promise((resolve) => { this.filesCame = resolve; });
    }

    // Fetches the synth, its worklet and the SoundFont, each once, behind the race.
    prepare(loop) {
        if (this.files) return;
        this.loop = loop;
        this.files = (async () => {
            try {
                const [main, engine, worklet, font] = await Promise.all(['js-synthesizer.min.js',
                    'libfluidsynth.js', 'js-synthesizer.worklet.min.js', 'music.sf2'].map(async (name) => {
                    const response = await fetch(name);
                    if (!response.ok) throw new Error(`no ${name}`);
                    return response;
                }));
                // Run here rather than from a script element, so that a corrupt copy is a
                // silent race and not an uncaught error.
                Function(await main.text()).call(window);
                // FluidSynth runs only in the audio thread: the worklet is handed the one copy.
                const url = async (response) => URL.createObjectURL(
                    new Blob([await response.arrayBuffer()], {type: 'text/javascript'}));
                return {engine: await url(engine), worklet: await url(worklet), font: await font.arrayBuffer()};
            } catch (e) {
                return null;
            }
        })();
        this.filesCame(this.files);
        // f1.mid right behind them, where they came, so that all of the music is in the browser's
        // cache before the page keeps its site (VorkMusic.arrived) and nothing is fetched twice.
        this.files.then((files) => files && this.piece()).then(musicArrived);
        if (this.unlocked) this.startSynth();
    }

    // The audio graph and the synth, from the first gesture on.
    startSynth() {
        if (this.ready) return;
        this.ready = (async () => {
            try {
                const files = await this.files;
                if (!files || !this.context || this.over) return null;
                await this.context.audioWorklet.addModule(files.engine);
                await this.context.audioWorklet.addModule(files.worklet);
                const synth = new JSSynth.AudioWorkletNodeSynthesizer();
                synth.init(this.context.sampleRate);
                // No effect tails, as on the desktops: a stop is silence at once.
                const node = synth.createAudioNode(this.context, {reverbActive: false, chorusActive: false});
                // FluidSynth's own lines off, in the worklet's copy: the message the package's
                // disableLogging sends where the page has a copy of its own.
                synth._handleLoggingChanged(JSSynth.LogLevel.Error);
                node.connect(this.context.destination);
                await synth.loadSFont(files.font);
                this.synth = synth;
                // A touch's pointerdown may not yet have let the context run; by now it may.
                this.context.resume().catch(() => {});
                return synth;
            } catch (e) {
                return null;
            }
        })();
        this.synthCame(this.ready);
    }

    unlock() {
        if (this.unlocked || this.over) return;
        this.unlocked = true;
        try {
            const Context = window.AudioContext || window.webkitAudioContext;
            this.context = new Context();
        } catch (e) {
            this.context = null;
        }
        if (this.files) this.startSynth();
    }

    work(command, open, failed) {
        if (this.over) return;
        try {
            switch (command) {
            case VorkMusic.OPEN:
                this.open = open;
                this.playing = false;
                this.loaded = this.load(open).then((ok) => {
                    if (!ok && this.open === open) failed();
                    return ok;
                });
                break;
            case VorkMusic.PLAY:
                this.playing = true;
                this.start();
                break;
            case VorkMusic.STOP:
                this.playing = false;
                this.silence();
                break;
            case VorkMusic.CLOSE:
                this.playing = false;
                this.open = 0;
                this.silence();
                if (this.synth) this.synth.resetPlayer().catch(() => {});
                break;
            }
        } catch (e) {
            // Silent.
        }
    }

    async load(open) {
        try {
            if (!await this.filesWait) return false;
            const piece = await this.piece();
            if (!piece) return false;
            const synth = await this.synthWait;
            if (!synth || this.open !== open) return false;
            await synth.resetPlayer();
            await synth.addSMFDataToPlayer(piece);
            if (this.loop) await synth.setPlayerLoop(-1);
            return this.open === open;
        } catch (e) {
            return false;
        }
    }

    // f1.mid, fetched and cleaned once for the page's life: a piece that is missing or not MIDI
    // is not asked for again at every open of every tick.
    piece() {
        if (!this.fetched) {
            this.fetched = (async () => {
                try {
                    const response = await fetch('f1.mid');
                    if (!response.ok) return null;
                    return this.clean(new Uint8Array(await response.arrayBuffer()));
                } catch (e) {
                    return null;
                }
            })();
        }
        return this.fetched;
    }

    // The piece from where it stands, once it is in and the page may sound.
    start() {
        const open = this.open;
        if (!this.loaded) return;
        this.loaded.then((ok) => {
            if (!ok || this.open !== open || !this.playing || !this.unlocked || this.over) return;
            if (!this.synth.isPlayerPlaying()) this.synth.playPlayer().catch(() => {});
        }).catch(() => {});
    }

    silence() {
        if (!this.synth) return;
        try {
            this.synth.stopPlayer();
            this.synth.midiAllSoundsOff();
        } catch (e) {
            // Silent.
        }
    }

    // The program has ended: nothing sounds or loads any more.
    shutdown() {
        this.over = true;
        this.silence(); // the context runs on, so that what it plays is measured silent
    }
}
